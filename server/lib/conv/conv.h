// Decoding helpers of the system-setting records: field errors, joined
// error lists, and the per-field error list of a record whose plain decoding
// failed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/json/json.h"

namespace server::lib::conv {

// A problem with one JSON member of a record. Carried as the payload of an
// error whose text is "Unmarshal type error: field=%s, message=%s".
struct UnmarshalTypeWithFieldError {
  std::string Field;
  std::string Message;
  base::Error Cause;
};

base::Error NewUnmarshalTypeWithFieldError(std::string field, std::string message, base::Error cause);

// Several errors kept together: the payload of a joined error.
struct JoinedErrors {
  std::vector<base::Error> errs;
};

// The errors' texts, in order, one per line; nullopt for an empty list.
std::optional<base::Error> Join(std::vector<base::Error> errs);
// The members of a joined error, else the error itself.
std::vector<base::Error> Unwrap(const base::Error& err);
// Opens every joined error of the list into its members, recursively.
std::vector<base::Error> Flatten(const std::vector<base::Error>& errs);

// The message of a field error for a decoding failure: a type mismatch
// ("json: cannot unmarshal ...") keeps the part after its first colon, with
// blanks trimmed; any other failure keeps its whole text.
std::string FieldMessage(const base::Error& err, bool type_mismatch);

// The Go types of the members of record R that have a JSON key of their
// own, by key; filled by Keyed as R's JsonFields are built.
template <class R>
std::map<std::string, std::string, std::less<>>& KeyedGoTypes() {
  static std::map<std::string, std::string, std::less<>> types;
  return types;
}

// A member of R with a JSON key of its own, for R's JsonFields: the
// per-field error list tries exactly these members (not the derived ones,
// which are written under their field names).
// go_type as base::json::Field takes it.
template <class R, class M>
base::json::Field<R> Keyed(std::string key, M R::*member, unsigned flags = base::json::kNone,
                           std::string_view go_type = {}) {
  KeyedGoTypes<R>()[key] = go_type.empty() ? base::json::Codec<M>::GoType() : std::string(go_type);
  return base::json::Field<R>(std::move(key), member, flags, go_type);
}

// Go's name of the stand-alone record holding only the member key of type
// go_type: struct { Key T "json:\"key\"" }.
std::string StandAloneType(std::string_view key, std::string_view go_type);

// The per-field error list of record R for body (a JSON text the scanner
// accepts): every member of R made with Keyed is decoded on its own, as a
// stand-alone record holding only that key, from each member of body of
// that key (exact or ignoring case), and each failure becomes a field error
// under that key. A body that is not an object fails every such record
// alike ("cannot unmarshal array into Go value of type struct { ... }");
// null fails none.
template <class R>
std::vector<base::Error> FieldErrors(std::string_view body);
// The same for a parsed body.
template <class R>
std::vector<base::Error> FieldErrors(const base::json::Node& body) {
  const std::string text = base::json::NodeText(body);
  return FieldErrors<R>(std::string_view(text));
}

// FieldErrors joined; `plain` when the list is empty, so that a failed
// decoding is never taken for a success.
template <class R, class Body>
base::Error FieldErrorsOr(const Body& body, const base::Error& plain) {
  if (auto joined = Join(FieldErrors<R>(body))) return *joined;
  return plain;
}

template <class R>
std::vector<base::Error> FieldErrors(std::string_view body) {
  using base::json::Node;
  std::vector<base::Error> out;
  const auto& fields = R::JsonFields().All();  // fills KeyedGoTypes<R>
  const auto& keyed = KeyedGoTypes<R>();
  base::json::Reader reader(body);
  Node::Kind kind = Node::Kind::kNull;
  if (!reader.Peek(kind) || kind == Node::Kind::kNull) return out;
  if (kind != Node::Kind::kObject) {
    for (const base::json::Field<R>& f : fields) {
      const auto type = keyed.find(f.name);
      if (type == keyed.end()) continue;
      base::Error mismatch("json: cannot unmarshal " + std::string(base::json::detail::KindWord(kind)) +
                           " into Go value of type " + StandAloneType(f.name, type->second));
      std::string message = FieldMessage(mismatch, true);
      out.push_back(NewUnmarshalTypeWithFieldError(f.name, message, base::Error(message)));
    }
    return out;
  }
  // The body's members in order, duplicates included: key and value text.
  std::vector<std::pair<std::string, std::string_view>> members;
  if (!reader.BeginObject()) return out;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!reader.NextMember(more, key) || !more) break;
    std::string name(key);  // the key's view lasts until the next string read
    std::string_view value;
    if (!reader.Skip(&value)) break;
    members.emplace_back(std::move(name), value);
  }
  for (const base::json::Field<R>& f : fields) {
    if (!keyed.contains(f.name)) continue;
    const std::string folded = base::json::FoldName(f.name);
    base::json::DecodeState s;
    s.field_path = f.name;  // an anonymous record: "Go struct field .name"
    s.number_type = f.number_type;
    R scratch{};
    std::optional<base::Error> failed;
    bool mismatch = false;
    for (const auto& [key, value] : members) {
      if (key != f.name && base::json::FoldName(key) != folded) continue;
      base::json::Reader member(value);
      if (auto r = f.read(member, scratch, s); !r) {
        failed = r.error();
        break;
      }
    }
    if (!failed && s.saved) {
      failed = *s.saved;
      mismatch = true;
    }
    if (!failed) continue;
    std::string message = FieldMessage(*failed, mismatch);
    base::Error cause = mismatch ? base::Error(message) : *failed;
    out.push_back(NewUnmarshalTypeWithFieldError(f.name, std::move(message), std::move(cause)));
  }
  return out;
}

}  // namespace server::lib::conv
