// Templates of base/json.h: the codecs of the standard types, record fields
// and the Marshal/Unmarshal entry points. Include base/json.h, not this.
#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

#include "base/gotext/gotime.h"

namespace base::json {

namespace detail {

template <class T>
concept HasJsonFields = requires {
  {T::JsonFields()};
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsSliceOrMap : std::false_type {};
template <class T>
struct IsSliceOrMap<std::vector<T>> : std::true_type {};
template <class T>
struct IsSliceOrMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};

// Number literals as Go's strconv reads them for a target type; nullopt
// when the literal does not fit (Go then reports "number <literal>").
std::optional<int64_t> ParseSigned(std::string_view literal);
std::optional<uint64_t> ParseUnsigned(std::string_view literal);
std::optional<double> ParseNumber(std::string_view literal, int bits);

void EncodeAny(Encoder& e, const Any& v);
void EncodeTime(Encoder& e, const Time& t);

Error UnknownField(std::string_view key);
// The errors of a ",string" member whose text is not what the type takes.
Error InvalidStringTag(std::string_view text, std::string_view go_type);
Error UnquotedStringTag(std::string_view go_type);

[[noreturn]] void MarshalFailed(const Error& e);

// Read members' shared steps. KindWord is the word Go's type errors use for
// a kind ("string", "number", "bool", "array", "object"; "null"). Mismatch
// deals with a value of another kind than a codec takes: a null is read and
// leaves the value alone, any other kind is a type error and skipped.
std::string_view KindWord(Node::Kind kind);
Result<void> Mismatch(Reader& r, Node::Kind kind, DecodeState& s, std::string_view go_type);
Result<void> ReadAny(Reader& r, Any& out, DecodeState& s);
Result<void> ReadTime(Reader& r, Time& t, DecodeState& s);

template <class T>
concept HasRead = requires {
  static_cast<Result<void> (*)(Reader&, T&, DecodeState&)>(&Codec<T>::Read);
};

// The Go type of a T in error texts (defined below).
template <class T>
std::string GoTypeOf(const DecodeState& s);

// Decodes the reader's next value into v: with the codec's Read, or, for a
// codec that weighs the whole value as a tree (see Codec), with its Decode
// on a Node of the value.
template <class T>
Result<void> ReadValue(Reader& r, T& v, DecodeState& s) {
  if constexpr (HasRead<T>) {
    return Codec<T>::Read(r, v, s);
  } else {
    Node n;
    if (!r.ReadNode(n)) return Reader::SyntaxError();
    return Codec<T>::Decode(n, v, s);
  }
}

// Numbers into the codec C of an integer or floating point type.
template <class C, class T>
Result<void> ReadNumeric(Reader& r, T& v, DecodeState& s) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k != Node::Kind::kNumber) return Mismatch(r, k, s, GoTypeOf<T>(s));
  std::string_view literal;
  if (!r.ReadNumber(literal)) return Reader::SyntaxError();
  C::FromLiteral(literal, v, s);
  return {};
}

// The default Go name of an integer type, from its size alone: int and
// int64_t are "int", unsigned and uint64_t "uint", the smaller ones int8,
// uint16 and so on. A member of another Go type (int64, uint64, int32)
// names it in its field table.
template <class T>
std::string IntName() {
  using U = std::remove_cv_t<T>;
  if constexpr (sizeof(U) >= sizeof(int))
    return std::is_signed_v<U> ? "int" : "uint";
  else
    return (std::is_signed_v<U> ? "int" : "uint") + std::to_string(sizeof(U) * 8);
}

template <class T>
concept IsNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// The Go type of a T in error texts, with the number type that the field
// being decoded names in its table (see Field) in place of the default one.
template <class T>
std::string GoTypeOf(const DecodeState& s) {
  if constexpr (IsNumber<T>) {
    return s.number_type.empty() ? Codec<T>::GoType() : std::string(s.number_type);
  } else if constexpr (IsOptional<T>::value) {
    return "*" + GoTypeOf<typename IsOptional<T>::Inner>(s);
  } else if constexpr (IsSliceOrMap<T>::value) {
    if constexpr (std::is_same_v<T, std::vector<typename T::value_type>>) {
      return "[]" + GoTypeOf<typename T::value_type>(s);
    } else {
      return "map[string]" + GoTypeOf<typename T::mapped_type>(s);
    }
  } else {
    return Codec<T>::GoType();
  }
}

}  // namespace detail

// ---- codecs of the standard types ----

template <>
struct Codec<std::string> {
  static void Encode(Encoder& e, const std::string& v) { e.String(v); }
  static Result<void> Read(Reader& r, std::string& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kString) return detail::Mismatch(r, k, s, "string");
    if (!r.ReadString(v)) return Reader::SyntaxError();
    return {};
  }
  static bool IsEmpty(const std::string& v) { return v.empty(); }
  static std::string GoType() { return "string"; }
};

template <>
struct Codec<bool> {
  static void Encode(Encoder& e, const bool& v) { e.Bool(v); }
  static Result<void> Read(Reader& r, bool& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kBool) return detail::Mismatch(r, k, s, "bool");
    if (!r.ReadBool(v)) return Reader::SyntaxError();
    return {};
  }
  static bool IsEmpty(const bool& v) { return !v; }
  static std::string GoType() { return "bool"; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Encode(Encoder& e, const T& v) {
    if constexpr (std::is_signed_v<T>) {
      e.Int(static_cast<int64_t>(v));
    } else {
      e.Uint(static_cast<uint64_t>(v));
    }
  }
  static Result<void> Read(Reader& r, T& v, DecodeState& s) { return detail::ReadNumeric<Codec>(r, v, s); }
  static bool IsEmpty(const T& v) { return v == 0; }
  static std::string GoType() { return detail::IntName<T>(); }
  // Sets v from a number literal, or records the type error.
  static void FromLiteral(std::string_view literal, T& v, DecodeState& s) {
    if constexpr (std::is_signed_v<T>) {
      const auto x = detail::ParseSigned(literal);
      if (x && *x >= std::numeric_limits<T>::min() && *x <= std::numeric_limits<T>::max()) {
        v = static_cast<T>(*x);
        return;
      }
    } else {
      const auto x = detail::ParseUnsigned(literal);
      if (x && *x <= std::numeric_limits<T>::max()) {
        v = static_cast<T>(*x);
        return;
      }
    }
    s.TypeError("number " + std::string(literal), detail::GoTypeOf<T>(s));
  }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr int kBits = sizeof(T) == sizeof(float) ? 32 : 64;
  static void Encode(Encoder& e, const T& v) {
    if constexpr (kBits == 32) {
      e.Float(v);
    } else {
      e.Double(static_cast<double>(v));
    }
  }
  static Result<void> Read(Reader& r, T& v, DecodeState& s) { return detail::ReadNumeric<Codec>(r, v, s); }
  static bool IsEmpty(const T& v) { return v == 0; }
  static std::string GoType() { return kBits == 32 ? "float32" : "float64"; }
  // Sets v from a number literal, or records the type error.
  static void FromLiteral(std::string_view literal, T& v, DecodeState& s) {
    if (const auto x = detail::ParseNumber(literal, kBits)) {
      v = static_cast<T>(*x);
    } else {
      s.TypeError("number " + std::string(literal), detail::GoTypeOf<T>(s));
    }
  }
};

template <>
struct Codec<Any> {
  static void Encode(Encoder& e, const Any& v) { detail::EncodeAny(e, v); }
  static Result<void> Read(Reader& r, Any& v, DecodeState& s) { return detail::ReadAny(r, v, s); }
  static bool IsEmpty(const Any& v) { return v.IsNull(); }
  static std::string GoType() { return "interface {}"; }
};

template <>
struct Codec<Time> {
  static void Encode(Encoder& e, const Time& v) { detail::EncodeTime(e, v); }
  static Result<void> Read(Reader& r, Time& v, DecodeState& s) { return detail::ReadTime(r, v, s); }
  static bool IsEmpty(const Time&) { return false; }  // a struct: never empty
  static std::string GoType() { return "time.Time"; }
};

template <class T>
struct Codec<std::optional<T>> {
  static void Encode(Encoder& e, const std::optional<T>& v) {
    if (v) {
      Codec<T>::Encode(e, *v);
    } else {
      e.Null();
    }
  }
  static Result<void> Read(Reader& r, std::optional<T>& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k == Node::Kind::kNull) {
      if (!r.ReadNull()) return Reader::SyntaxError();
      v.reset();
      return {};
    }
    if (!v) v.emplace();
    return detail::ReadValue(r, *v, s);
  }
  // A nil-able slice or map is empty at length zero, nil or not, as Go's
  // omitempty has it; any other pointer only when it is nil.
  static bool IsEmpty(const std::optional<T>& v) {
    if constexpr (detail::IsSliceOrMap<T>::value) {
      return !v || v->empty();
    } else {
      return !v.has_value();
    }
  }
  static std::string GoType() { return "*" + Codec<T>::GoType(); }
};

template <class T>
struct Codec<std::vector<T>> {
  static void Encode(Encoder& e, const std::vector<T>& v) {
    e.BeginArray();
    for (const T& x : v) Codec<T>::Encode(e, x);
    e.EndArray();
  }
  static Result<void> Read(Reader& r, std::vector<T>& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kArray) {
      if (k == Node::Kind::kNull) v.clear();
      return detail::Mismatch(r, k, s, detail::GoTypeOf<std::vector<T>>(s));
    }
    if (!r.BeginArray()) return Reader::SyntaxError();
    v.clear();
    while (true) {
      bool more = false;
      if (!r.NextElement(more)) return Reader::SyntaxError();
      if (!more) return {};
      v.emplace_back();
      if (auto res = detail::ReadValue(r, v.back(), s); !res) return res;
    }
  }
  static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
  static std::string GoType() { return "[]" + Codec<T>::GoType(); }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static void Encode(Encoder& e, const std::map<std::string, T>& v) {
    e.BeginObject();
    for (const auto& [k, x] : v) {
      e.Key(k);
      Codec<T>::Encode(e, x);
    }
    e.EndObject();
  }
  // Like Go, members are added to what the map holds already.
  static Result<void> Read(Reader& r, std::map<std::string, T>& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kObject) {
      if (k == Node::Kind::kNull) v.clear();
      return detail::Mismatch(r, k, s, detail::GoTypeOf<std::map<std::string, T>>(s));
    }
    if (!r.BeginObject()) return Reader::SyntaxError();
    while (true) {
      bool more = false;
      std::string_view key;
      if (!r.NextMember(more, key)) return Reader::SyntaxError();
      if (!more) return {};
      std::string name(key);  // the key's view lasts until the next string read
      T x{};
      auto res = detail::ReadValue(r, x, s);
      v.insert_or_assign(std::move(name), std::move(x));
      if (!res) return res;
    }
  }
  static bool IsEmpty(const std::map<std::string, T>& v) { return v.empty(); }
  static std::string GoType() { return "map[string]" + Codec<T>::GoType(); }
};

namespace detail {

// Decoding a record member: the error texts name it, and its field table's
// number type.
template <class R, class F>
Result<void> InField(const Fields<R>& fields, const Field<R>& f, DecodeState& s, F&& decode) {
  const std::string_view outer = s.struct_name;
  const std::string_view outer_number = s.number_type;
  const size_t path_len = s.field_path.size();
  s.struct_name = fields.StructName();
  s.number_type = f.number_type;
  if (path_len > 0) s.field_path += '.';
  s.field_path += f.name;
  auto r = decode();
  s.struct_name = outer;
  s.number_type = outer_number;
  s.field_path.resize(path_len);
  return r;
}

// The members of a record; then, when hook is set, its decoded hook.
template <class T>
Result<void> ReadMembers(Reader& r, T& v, DecodeState& s, bool hook) {
  const Fields<T>& fields = T::JsonFields();
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k != Node::Kind::kObject) return Mismatch(r, k, s, fields.GoType());
  if (!r.BeginObject()) return Reader::SyntaxError();
  while (true) {
    bool more = false;
    std::string_view key;
    if (!r.NextMember(more, key)) return Reader::SyntaxError();
    if (!more) break;
    const Field<T>* f = fields.Find(key);
    if (f == nullptr) {
      if (s.options.disallow_unknown_fields) s.Save(UnknownField(key));
      if (!r.Skip()) return Reader::SyntaxError();
      continue;
    }
    if (auto res = InField(fields, *f, s, [&] { return f->read(r, v, s); }); !res) return res;
  }
  if (hook && fields.Options().decoded) return fields.Options().decoded(v);
  return {};
}

// A record with RecordOptions::own_document: is_null tells whether the
// value is a null, members decodes the members with the state given.
template <class T, class F>
Result<void> OwnDocument(T& v, bool is_null, F&& members) {
  const Fields<T>& fields = T::JsonFields();
  const RecordOptions<T>& o = fields.Options();
  for (const Field<T>& f : fields.All()) f.reset(v);
  DecodeState inner;
  inner.options.disallow_unknown_fields = o.strict;
  if (!is_null) {
    auto res = members(inner);
    if (!res) return Reader::IsSyntaxError(res.error()) ? res : Fail(Wrap(o.own_document, res.error()));
    if (inner.saved) return Fail(Wrap(o.own_document, *inner.saved));
  }
  if (o.decoded) return o.decoded(v);
  return {};
}

}  // namespace detail

// The codec of a record with a field table. A record whose codec is its own
// (one value decoded as several documents) builds on it.
template <class T>
struct RecordCodec {
  static void Encode(Encoder& e, const T& v) {
    e.BeginObject();
    for (const Field<T>& f : T::JsonFields().All()) {
      if ((f.flags & kOmitEmpty) && f.is_empty(v)) continue;
      e.Key(f.name);
      f.encode(e, v);
    }
    e.EndObject();
  }
  static Result<void> Read(Reader& r, T& v, DecodeState& s) {
    if (T::JsonFields().Options().own_document.empty()) return detail::ReadMembers(r, v, s, true);
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k == Node::Kind::kNull) {
      if (!r.ReadNull()) return Reader::SyntaxError();
    }
    return detail::OwnDocument(v, k == Node::Kind::kNull,
                               [&](DecodeState& inner) { return detail::ReadMembers(r, v, inner, false); });
  }
  static bool IsEmpty(const T&) { return false; }
  static std::string GoType() { return T::JsonFields().GoType(); }
};

template <class T>
struct Codec<T, std::enable_if_t<detail::HasJsonFields<T>>> : RecordCodec<T> {};

template <class T, class Self>
struct StringCodec {
  static void Encode(Encoder& e, const T& v) { e.String(Self::Text(v)); }
  static Result<void> Read(Reader& r, T& v, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kString) return detail::Mismatch(r, k, s, Self::GoType());
    std::string text;
    if (!r.ReadString(text)) return Reader::SyntaxError();
    if constexpr (std::is_void_v<decltype(Self::SetText(v, std::string()))>) {
      Self::SetText(v, std::move(text));
      return {};
    } else {
      return Self::SetText(v, std::move(text));
    }
  }
  static bool IsEmpty(const T& v) { return std::string_view(Self::Text(v)).empty(); }
};

// ---- record fields ----

namespace detail {

// Go's ",string" applies to strings, numbers and booleans, and to pointers
// to them.
template <class M>
struct Quoted {
  using Inner = M;
  static constexpr bool kApplies = std::is_arithmetic_v<M> || std::is_same_v<M, std::string>;
};
template <class M>
struct Quoted<std::optional<M>> : Quoted<M> {};

template <class M>
void EncodeQuoted(Encoder& e, const M& v) {
  if constexpr (IsOptional<M>::value) {
    if (!v) {
      e.Null();
      return;
    }
    EncodeQuoted(e, *v);
  } else {
    Encoder inner(e.EscapeHtml());
    Codec<M>::Encode(inner, v);
    if (inner.Failure()) {
      e.Fail(*inner.Failure());
      return;
    }
    // The inner text is escaped already; the outer quoting must not touch it again.
    std::string quoted;
    AppendString(quoted, inner.Out(), false);
    e.Raw(quoted);
  }
}

template <class M>
Result<void> ReadQuoted(Reader& r, M& v, DecodeState& s) {
  using Inner = typename Quoted<M>::Inner;
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kNull) return ReadValue(r, v, s);
  if (k != Node::Kind::kString) {
    s.Save(UnquotedStringTag(GoTypeOf<M>(s)));
    if (!r.Skip()) return Reader::SyntaxError();
    return {};
  }
  std::string text;
  if (!r.ReadString(text)) return Reader::SyntaxError();
  if (text.empty()) {
    s.Save(InvalidStringTag(text, GoTypeOf<Inner>(s)));
    return {};
  }
  // The string's content is a document of its own, of the kind the
  // member's type takes.
  Reader inner(text);
  Node::Kind inner_kind = Node::Kind::kNull;
  const bool valid = Check(text).has_value() && inner.Peek(inner_kind);
  if (valid && inner_kind == Node::Kind::kNull && text == "null") return ReadValue(inner, v, s);
  Node::Kind want = Node::Kind::kNumber;
  if constexpr (std::is_same_v<Inner, std::string>) want = Node::Kind::kString;
  if constexpr (std::is_same_v<Inner, bool>) want = Node::Kind::kBool;
  if (!valid || inner_kind != want) return Fail(InvalidStringTag(text, GoTypeOf<Inner>(s)));
  if constexpr (IsOptional<M>::value) {
    if (!v) v.emplace();
    return ReadValue(inner, *v, s);
  } else {
    return ReadValue(inner, v, s);
  }
}

// The number type that a member's Go type names: "int64" of "*[]int64".
inline std::string_view NumberTypeIn(std::string_view go_type) {
  for (;;) {
    if (go_type.starts_with('*')) {
      go_type.remove_prefix(1);
    } else if (go_type.starts_with("[]")) {
      go_type.remove_prefix(2);
    } else if (go_type.starts_with("map[string]")) {
      go_type.remove_prefix(11);
    } else {
      return go_type;
    }
  }
}

}  // namespace detail

template <class R>
template <class M>
Field<R>::Field(std::string n, M R::*member, unsigned f, std::string_view go_type)
    : name(std::move(n)), flags(f), number_type(detail::NumberTypeIn(go_type)) {
  reset = [member](R& r) { r.*member = M{}; };
  if constexpr (detail::HasJsonFields<M>) {
    if (f & kEmbedded) {
      promoted = [member] {
        std::vector<Field<R>> out;
        for (const Field<M>& sub : M::JsonFields().All()) {
          const Field<M>* inner = &sub;  // lives in M's static Fields
          Field<R> p;
          p.name = sub.name;
          p.flags = sub.flags;
          p.depth = sub.depth + 1;
          p.number_type = sub.number_type;
          p.reset = [member, inner](R& r) { inner->reset(r.*member); };
          p.encode = [member, inner](Encoder& e, const R& r) { inner->encode(e, r.*member); };
          p.is_empty = [member, inner](const R& r) { return inner->is_empty(r.*member); };
          p.read = [member, inner](Reader& reader, R& r, DecodeState& s) { return inner->read(reader, r.*member, s); };
          out.push_back(std::move(p));
        }
        return out;
      };
      return;
    }
  }
  is_empty = [member](const R& r) { return Codec<M>::IsEmpty(r.*member); };
  if constexpr (detail::Quoted<M>::kApplies) {
    if (f & kString) {
      encode = [member](Encoder& e, const R& r) { detail::EncodeQuoted(e, r.*member); };
      read = [member](Reader& reader, R& r, DecodeState& s) { return detail::ReadQuoted(reader, r.*member, s); };
      return;
    }
  }
  encode = [member](Encoder& e, const R& r) { Codec<M>::Encode(e, r.*member); };
  read = [member](Reader& reader, R& r, DecodeState& s) { return detail::ReadValue(reader, r.*member, s); };
}

template <class R>
Fields<R>::Fields(std::string go_type, std::vector<Field<R>> fields, RecordOptions<R> options)
    : go_type_(std::move(go_type)), options_(std::move(options)) {
  const size_t dot = go_type_.rfind('.');
  struct_name_ = dot == std::string::npos ? go_type_ : go_type_.substr(dot + 1);

  std::vector<Field<R>> all;
  for (Field<R>& f : fields) {
    if (f.promoted) {
      for (Field<R>& p : f.promoted()) all.push_back(std::move(p));
    } else {
      all.push_back(std::move(f));
    }
  }
  // Go's dominance rule: the shallowest member of a name wins; several at
  // that depth cancel each other out.
  std::unordered_map<std::string, std::pair<int, int>> best;  // name -> depth, count at that depth
  for (const Field<R>& f : all) {
    auto [it, fresh] = best.try_emplace(f.name, f.depth, 1);
    if (fresh) continue;
    if (f.depth < it->second.first) {
      it->second = {f.depth, 1};
    } else if (f.depth == it->second.first) {
      ++it->second.second;
    }
  }
  for (Field<R>& f : all) {
    const auto& b = best.at(f.name);
    if (f.depth == b.first && b.second == 1) fields_.push_back(std::move(f));
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    exact_.emplace(fields_[i].name, i);
    folded_.emplace(FoldName(fields_[i].name), i);  // the first of equal foldings wins
  }
}

template <class R>
const Field<R>* Fields<R>::Find(std::string_view key) const {
  if (auto it = exact_.find(key); it != exact_.end()) return &fields_[it->second];
  if (auto it = folded_.find(FoldName(key)); it != folded_.end()) return &fields_[it->second];
  return nullptr;
}

// ---- entry points ----

template <class T>
Result<std::string> MarshalChecked(const T& v, bool escape_html) {
  Encoder e(escape_html);
  Codec<T>::Encode(e, v);
  if (e.Failure()) return Fail(*e.Failure());
  return std::move(e.Out());
}

template <class T>
Result<std::string> MarshalIndent(const T& v, bool escape_html, std::string_view prefix, std::string_view indent) {
  Encoder e(escape_html, prefix, indent);
  Codec<T>::Encode(e, v);
  if (e.Failure()) return Fail(*e.Failure());
  return std::move(e.Out());
}

template <class T>
std::string Marshal(const T& v, bool escape_html) {
  auto out = MarshalChecked(v, escape_html);
  if (!out) detail::MarshalFailed(out.error());
  return std::move(*out);
}

namespace detail {

// A reader that refuses a text the scanner accepts: a fault of the reader,
// which the tests and the fuzz target watch for.
Error ReaderRefused();

// Reads text into v; false when v is to be dropped (a syntax error, which
// outranks every other: the scanner checks the whole text when the reader
// fails or stops early).
template <class T>
bool ReadText(std::string_view text, T& v, DecodeOptions options, Result<void>& res) {
  DecodeState s;
  s.options = options;
  Reader r(text);
  res = ReadValue(r, v, s);
  if (res && !r.AtEnd()) res = Reader::SyntaxError();
  if (!res) {
    if (auto checked = Check(text); !checked) {
      res = Fail(checked.error());
      return false;
    }
    if (!Reader::IsSyntaxError(res.error())) return true;
    res = Fail(ReaderRefused());
    return false;
  }
  if (s.saved) res = Fail(*s.saved);
  return true;
}

}  // namespace detail

// A node is decoded from its compact text, by the same one-pass reading as
// Unmarshal: the text is valid, so only decoding errors remain.
template <class T>
Result<void> Decode(const Node& node, T& out, DecodeOptions options) {
  const std::string text = NodeText(node);
  DecodeState s;
  s.options = options;
  Reader r(text);
  if (auto res = detail::ReadValue(r, out, s); !res) {
    return Reader::IsSyntaxError(res.error()) ? Fail(detail::ReaderRefused()) : res;
  }
  if (s.saved) return Fail(*s.saved);
  return {};
}

template <class T>
Result<void> Unmarshal(std::string_view text, T& out, DecodeOptions options) {
  Result<void> res;
  // A syntax error leaves out as it was: the reading goes to a copy (cheap:
  // out is nearly always fresh), or, for types that cannot be copied,
  // follows a check of the whole text.
  if constexpr (std::is_copy_constructible_v<T> && std::is_move_assignable_v<T>) {
    T v(out);
    if (detail::ReadText(text, v, options, res)) out = std::move(v);
  } else {
    if (auto checked = Check(text); !checked) return Fail(checked.error());
    detail::ReadText(text, out, options, res);
  }
  return res;
}

}  // namespace base::json
