// JSON with the rules of Go's encoding/json.
//
// Writing: record members in declared order, map members in sorted key
// order, numbers from "any" values as float64 in Go's shortest form, times in
// RFC 3339 with trimmed fraction, two escaping modes (escape_html turns <, >,
// & into \u003c, \u003e, \u0026; U+2028/U+2029 are always escaped).
// Reading: Go's syntax errors ("invalid character 'x' looking for beginning
// of value", "unexpected end of JSON input"), member names matched exactly or
// else ignoring case, a later duplicate wins, unknown members ignored unless
// strict (`json: unknown field "x"`), type errors as Go
// ("json: cannot unmarshal string into Go struct field T.f of type int").
//
// A record takes part by declaring its members once:
//
//   struct LoginAccountRequest {
//     std::string userName;
//     config::Secret password;
//     static const base::json::Fields<LoginAccountRequest>& JsonFields() {
//       static const base::json::Fields<LoginAccountRequest> f(
//           "auth.LoginAccountRequest",
//           {{"userName", &LoginAccountRequest::userName},
//            {"password", &LoginAccountRequest::password}});
//       return f;
//     }
//   };
//
// Other types take part by specialising base::json::Codec<T>.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base::json {

// An "any" value (Go's interface{}): objects keep their keys sorted, numbers
// read from text are doubles.
using Any = nlohmann::json;

// A parsed document that keeps what typed decoding needs: number literals as
// written and object members in order, duplicates included.
struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // string value, or the number literal
  std::vector<Node> elements;
  std::vector<std::pair<std::string, Node>> members;
};

// Parses one JSON value (surrounding white space allowed) with Go's errors.
Result<Node> Parse(std::string_view text);
// json.Valid with the error it would report.
Result<void> Check(std::string_view text);

// Appends s as a JSON string literal.
void AppendString(std::string& out, std::string_view s, bool escape_html);
// Appends f as encoding/json writes a float64 (1e+21, 1e-7, 100000, 0.5).
void AppendFloat(std::string& out, double f);

class Encoder {
 public:
  explicit Encoder(bool escape_html) : escape_html_(escape_html) {}
  void Null();
  void Bool(bool b);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Double(double v);
  void String(std::string_view s);
  void Raw(std::string_view json);  // an already encoded value
  void BeginObject();
  void Key(std::string_view k);
  void EndObject();
  void BeginArray();
  void EndArray();
  bool escape_html() const { return escape_html_; }
  std::string& out() { return out_; }

 private:
  void Separate();
  bool escape_html_;
  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool after_key_ = false;
};

struct DecodeOptions {
  bool disallow_unknown_fields = false;
};

// Decoding state: where we are (for error texts) and the first type error,
// which Go reports after decoding the rest.
struct DecodeState {
  DecodeOptions options;
  std::string struct_name;  // "LoginAccountRequest" while inside its fields
  std::string field_path;   // "userName", "ppolicy.rule.maxLength"
  std::optional<Error> saved;
  void Save(Error e) {
    if (!saved) saved = std::move(e);
  }
  // Records "json: cannot unmarshal <what> into Go ... of type <go_type>".
  void TypeError(std::string_view what, std::string_view go_type);
};

// Codec<T>: Encode, Decode (from a Node; type errors go to the state),
// IsEmpty (for omitempty) and GoType (the type's name in error texts).
template <class T, class Enable = void>
struct Codec;

enum FieldFlags : unsigned {
  kNone = 0,
  kOmitEmpty = 1,  // left out when empty (Go's omitempty)
  kEmbedded = 2,   // a record whose members are written as our own (Go embedding)
  kString = 4,     // Go's ",string" option
};

template <class R>
struct Field {
  std::string name;
  unsigned flags = kNone;
  std::function<void(Encoder&, const R&)> encode;
  std::function<bool(const R&)> is_empty;
  // Decodes `node` into the member; type errors are saved in the state.
  std::function<void(const Node&, R&, DecodeState&)> decode;
  // For embedded records: the embedded record's own fields, flattened.
  std::function<const void*()> embedded_fields;

  template <class M>
  Field(std::string n, M R::*member, unsigned f = kNone);
};

template <class R>
class Fields {
 public:
  // go_type is the record's name as it appears in decode errors, e.g.
  // "auth.LoginAccountRequest" ("LoginAccountRequest" in field errors).
  Fields(std::string go_type, std::vector<Field<R>> fields);
  const std::string& go_type() const { return go_type_; }
  const std::vector<Field<R>>& fields() const { return fields_; }

 private:
  std::string go_type_;
  std::vector<Field<R>> fields_;
};

// Compact encoding (json.Marshal, or an Encoder with SetEscapeHTML(false)
// when escape_html is false), without a trailing newline.
template <class T>
std::string Marshal(const T& v, bool escape_html);

// json.Unmarshal (or a Decoder with DisallowUnknownFields when strict).
template <class T>
Result<void> Unmarshal(std::string_view text, T& out, DecodeOptions options = {});

// json.Indent(dst, src, prefix, indent): {} and [] kept, one space after
// colons, the source's trailing white space kept.
Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent);

}  // namespace base::json

#include "base/json_impl.h"  // templates: Codec specialisations, Field, Marshal, Unmarshal
