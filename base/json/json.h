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
//       static const base::json::Fields<LoginAccountRequest> kFields(
//           "auth.LoginAccountRequest",
//           {{"userName", &LoginAccountRequest::userName},
//            {"password", &LoginAccountRequest::password}});
//       return kFields;
//     }
//   };
//
// How C++ types map to Go's:
//   std::string, bool, double (float64), float (float32), integers;
//   std::vector<T>        a slice that is never nil: always written as [...]
//   std::optional<T>      a pointer: nullopt is written as null, dropped by
//                         omitempty; so std::optional<std::vector<T>> is a
//                         slice that may be nil (omitempty drops it when
//                         nil or empty, as it does a std::vector<T>; the
//                         same for maps)
//   std::map<string, T>   a map, written in key order ({} when empty)
//   base::Time            time.Time
//   Any                   interface{} (base/json/any.h)
//   records               structs, through JsonFields()
// In type errors an integer is named by its size: int and int64_t "int",
// unsigned and uint64_t "uint", int8_t "int8" and so on; a member of
// another Go type writes it in its field table:
//   {"clientPoolSize", &R::clientPoolSize, base::json::kNone, "int64"}
//
// Other types take part by specialising base::json::Codec<T> (see below);
// StringCodec serves types that are written as a JSON string.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/json/any.h"

namespace base::json {

// A parsed document that keeps what typed decoding needs: number literals as
// written and object members in order, duplicates included.
struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // string value (unescaped), or the number literal
  // A string's literal as written (quotes included), kept only when it
  // differs from `text` in quotes: escapes or invalid UTF-8.
  std::shared_ptr<const std::string> raw;
  std::vector<Node> elements;
  std::vector<std::pair<std::string, Node>> members;

  // The literal as it stood in the document, for string, number, bool and
  // null nodes (what Go hands to an UnmarshalJSON method).
  std::string Literal() const;

  // Defined where Node is complete: `members` holds pairs of Node.
  Node();
  ~Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
};

// The compact JSON text of a node: literals as they stood, members in order.
std::string NodeText(const Node& n);

// Parses one JSON value (surrounding white space allowed) with Go's errors.
// Nesting deeper than 10000 levels is refused, as Go does.
Result<Node> Parse(std::string_view text);
// json.Valid with the error it would report.
Result<void> Check(std::string_view text);

// A pull reader over JSON text: the codecs' Read members (see Codec) decode
// straight from the bytes with it, without building a Node tree. It checks
// Go's grammar and nesting limit as it goes, but without Go's error texts:
// a read that meets bad syntax returns false, and the codec gives up with
// `return reader.SyntaxError();`. Unmarshal then reports the scanner's exact
// error for the whole text.
//
//   Node::Kind k;
//   if (!r.Peek(k)) return r.SyntaxError();       // the next value's kind
//   if (!r.BeginObject()) return r.SyntaxError();  // after Peek said kObject
//   for (;;) {
//     bool more = false;
//     std::string_view key;
//     if (!r.NextMember(more, key)) return r.SyntaxError();
//     if (!more) break;
//     ... read or Skip() the member's value ...
//   }
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // The kind of the next value (white space skipped); false when no value
  // can start here.
  bool Peek(Node::Kind& kind);
  bool ReadNull();
  bool ReadBool(bool& b);
  bool ReadNumber(std::string_view& literal);
  // A string, unescaped as Go does (invalid UTF-8 and lone surrogates turn
  // into U+FFFD).
  bool ReadString(std::string& out);
  // The same, for short-lived use: the view is into the text or into a
  // buffer of the reader that the next string read reuses.
  bool ReadStringView(std::string_view& out);

  // Containers: Begin* after Peek has seen one; then NextMember/NextElement
  // until they set more to false (which consumes the closing bracket). A
  // member's key is valid until the next string read.
  bool BeginObject();
  bool NextMember(bool& more, std::string_view& key);
  bool BeginArray();
  bool NextElement(bool& more);

  // Passes over the next value, checking it; span (when given) receives the
  // value's text. No recursion however deep the value.
  bool Skip(std::string_view* span = nullptr);
  // Reads the next value as a Node, for codecs that decode from one.
  bool ReadNode(Node& node);
  // Whether only white space is left.
  bool AtEnd();

  // The error a Read member returns on bad syntax (see above).
  static std::unexpected<Error> SyntaxError();
  // Whether e is that error.
  static bool IsSyntaxError(const Error& e);

 private:
  void SkipSpace();
  bool Open();
  bool Separate(char close, bool& more);
  bool ScanString(std::string_view& content, bool& plain);
  bool NextString(std::string_view& content, bool& plain);
  bool ScanNumber();
  bool ScanWord(std::string_view word);

  std::string_view s_;
  size_t i_ = 0;
  size_t depth_ = 0;     // open containers, checked against the scanner's limit
  bool opened_ = false;  // a container was just opened: no separator before its first entry
  std::string scratch_;  // unescaped text of the last string read as a view
  std::vector<char> skip_stack_;
};

// Appends s as a JSON string literal.
void AppendString(std::string& out, std::string_view s, bool escape_html);
// Appends f as encoding/json writes a float64 (1e+21, 1e-7, 100000, 0.5);
// bits 32 writes a float32 in its own shortest form. f must be finite.
void AppendFloat(std::string& out, double f, int bits = 64);

class Encoder {
 public:
  explicit Encoder(bool escape_html) : escape_html_(escape_html) {}
  // Writes the text laid out as Indent(compact text, prefix, indent) would.
  Encoder(bool escape_html, std::string_view prefix, std::string_view indent)
      : escape_html_(escape_html), indenting_(true), prefix_(prefix), indent_(indent) {}
  void Null();
  void Bool(bool b);
  void Int(int64_t v);
  void Uint(uint64_t v);
  // NaN and infinities fail the encoding ("json: unsupported value: NaN").
  void Double(double v);
  void Float(float v);
  void String(std::string_view s);
  void Raw(std::string_view json);  // an already encoded value
  void BeginObject();
  void Key(std::string_view k);
  void EndObject();
  void BeginArray();
  void EndArray();
  bool EscapeHtml() const { return escape_html_; }
  std::string& Out() { return out_; }

  // Marks the encoding as failed; the first failure is the one reported.
  void Fail(Error e);
  const std::optional<Error>& Failure() const { return error_; }

 private:
  void Separate();
  void Newline(size_t depth);
  void Number(double v, int bits);
  bool escape_html_;
  bool indenting_ = false;
  std::string prefix_;
  std::string indent_;
  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool after_key_ = false;
  std::optional<Error> error_;
};

struct DecodeOptions {
  bool disallow_unknown_fields = false;
};

// Decoding state: where we are (for error texts) and the first type error,
// which Go reports after decoding the rest.
struct DecodeState {
  DecodeOptions options;
  std::string_view struct_name;  // "LoginAccountRequest" while inside its fields
  std::string field_path;        // "userName", "ppolicy.rule.maxLength"
  // The Go name of the number type of the member being decoded, as its
  // field table writes it ("int64"); empty: the C++ type's default name.
  std::string_view number_type;
  std::optional<Error> saved;
  void Save(Error e) {
    if (!saved) saved = std::move(e);
  }
  // Records "json: cannot unmarshal <what> into Go ... of type <go_type>".
  void TypeError(std::string_view what, std::string_view go_type);
};

// Codec<T> has four static members:
//   void Encode(Encoder&, const T&);
//   Result<void> Read(Reader&, T&, DecodeState&);
//       decodes straight from the text: it reads exactly one value (Skip()
//       for what it does not want) and returns Reader::SyntaxError() when
//       the reader fails. Type errors go to the state (decoding goes on); a
//       returned error stops decoding at once, as an error of Go's
//       UnmarshalJSON does. A null leaves a value without a null of its own
//       unchanged. A value's literal or whole text, as an UnmarshalJSON
//       method is handed it, is Skip(&span)'s span.
//   bool IsEmpty(const T&);       for omitempty
//   std::string GoType();         the type's name in error texts
// A codec whose format needs the whole value as a tree may have, in place
// of Read,
//   Result<void> Decode(const Node&, T&, DecodeState&);
// and is handed a Node of each of its values; its header says why.
// A record's Codec comes from its JsonFields (see Fields and RecordOptions
// for checks and conversions after decoding).
template <class T, class Enable = void>
struct Codec;

// A base for codecs of types written as a JSON string (Go's named string
// types and text marshalers). The specialisation supplies
//   static std::string GoType();
//   static std::string_view Text(const T&);   (or returning std::string)
//   static void SetText(T&, std::string);     (or returning Result<void>,
//                                              whose error stops decoding)
// for example:
//   template <> struct base::json::Codec<config::Secret>
//       : base::json::StringCodec<config::Secret, base::json::Codec<config::Secret>> {
//     static std::string GoType() { return "config.Secret"; }
//     static std::string_view Text(const config::Secret& s) { return s.String(); }
//     static void SetText(config::Secret& s, std::string v) { s = config::Secret(std::move(v)); }
//   };
template <class T, class Self>
struct StringCodec;

enum FieldFlags : unsigned {
  kNone = 0,
  kOmitEmpty = 1,  // left out when empty (Go's omitempty)
  kEmbedded = 2,   // a record whose members are written as our own (Go embedding)
  kString = 4,     // Go's ",string" option (for strings, numbers and booleans)
};

template <class R>
struct Field {
  std::string name;
  unsigned flags = kNone;
  int depth = 0;  // levels of embedding the member was promoted through
  std::function<void(Encoder&, const R&)> encode;
  std::function<bool(const R&)> is_empty;
  std::function<Result<void>(Reader&, R&, DecodeState&)> read;
  // Sets the member to its zero value.
  std::function<void(R&)> reset;
  // For an embedded record: its members, as members of R.
  std::function<std::vector<Field<R>>()> promoted;
  // The Go number type the member's type errors name (see DecodeState).
  std::string number_type;

  Field() = default;
  // For an embedded record (kEmbedded) the name is not used. go_type is the
  // member's Go type where its number type is not the C++ type's default
  // name: "int64", "*int64", "[]uint64" (see "How C++ types map" above).
  template <class M>
  Field(std::string n, M R::*member, unsigned f = kNone, std::string_view go_type = {});
};

// What a record's decoding does beyond its members.
template <class R>
struct RecordOptions {
  // When set, the record decodes as a document of its own, as a Go type
  // whose UnmarshalJSON unmarshals into a plain struct does: its members
  // start from zero (a null included), its first type error ends the
  // decoding, and every decoding error reads "<own_document>: %w".
  std::string own_document{};
  bool strict = false;  // with own_document: unknown members fail
  // Checks and conversions once the members are read (not after a type
  // error of an own document, nor when the value was null or of another
  // kind and left alone). Its error ends the decoding as it is.
  std::function<Result<void>(R&)> decoded{};
};

template <class R>
class Fields {
 public:
  // go_type is the record's name as it appears in decode errors, e.g.
  // "auth.LoginAccountRequest" ("LoginAccountRequest" in field errors).
  Fields(std::string go_type, std::vector<Field<R>> fields, RecordOptions<R> options = {});
  const std::string& GoType() const { return go_type_; }
  const RecordOptions<R>& Options() const { return options_; }
  std::string_view StructName() const { return struct_name_; }
  // The members in written order, embedded records flattened; a name that
  // several embedded records promote at the same depth is dropped (Go).
  const std::vector<Field<R>>& All() const { return fields_; }
  // The member for an object key: exact name first, then ignoring case.
  const Field<R>* Find(std::string_view key) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  using Index = std::unordered_map<std::string, size_t, Hash, std::equal_to<>>;
  std::string go_type_;
  std::string struct_name_;
  std::vector<Field<R>> fields_;
  RecordOptions<R> options_;
  Index exact_;
  Index folded_;
};

// Go's case folding of member names: ASCII letters, and the Kelvin sign and
// long s that fold to k and s.
std::string FoldName(std::string_view name);

// Compact encoding (json.Marshal, or an Encoder with SetEscapeHTML(false)
// when escape_html is false), without a trailing newline.
template <class T>
Result<std::string> MarshalChecked(const T& v, bool escape_html);
// The same for values that cannot fail to encode (no NaN or infinite
// floats, no times outside years 0 to 9999); a failure is a programming
// error and aborts the process.
template <class T>
std::string Marshal(const T& v, bool escape_html);
// json.MarshalIndent: the same text as Indent(MarshalChecked(v), prefix,
// indent), written in one go.
template <class T>
Result<std::string> MarshalIndent(const T& v, bool escape_html, std::string_view prefix, std::string_view indent);

// json.Unmarshal (or a Decoder with DisallowUnknownFields when strict): a
// syntax error outranks every other and leaves out unchanged; the first
// type error is returned after the rest has been decoded. The text is read
// once, straight into out: members no field wants are only checked, and a
// tree is built only for "any" values (and for codecs without Read). A
// text the scanner accepts and the reader refuses (a fault of the reader)
// fails with "json: the reader refused a text the scanner accepts".
template <class T>
Result<void> Unmarshal(std::string_view text, T& out, DecodeOptions options = {});
// Decodes an already parsed node the same way (from NodeText(node)).
template <class T>
Result<void> Decode(const Node& node, T& out, DecodeOptions options = {});

// json.Indent(dst, src, prefix, indent): {} and [] kept, one space after
// colons, the source's trailing white space kept.
Result<std::string> Indent(std::string_view src, std::string_view prefix, std::string_view indent);

}  // namespace base::json

#include "base/json/impl.h"  // templates: Codec specialisations, Field, Marshal, Unmarshal
