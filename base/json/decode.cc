// Decoding support: Go's type error texts, member name folding and number
// conversion.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/gotext/strconv.h"
#include "base/json/json.h"

namespace base::json {

void DecodeState::TypeError(std::string_view what, std::string_view go_type) {
  // Later errors are discarded, so callers may go on decoding and call this freely. With
  // struct_name "Rule" and field_path "rule.maxLength" the text reads "Go struct field
  // Rule.rule.maxLength".
  if (saved) return;
  std::string text = "json: cannot unmarshal ";
  text += what;
  if (!struct_name.empty() || !field_path.empty()) {
    text += " into Go struct field ";
    text += struct_name;
    text += '.';
    text += field_path;
  } else {
    text += " into Go value";
  }
  text += " of type ";
  text += go_type;
  saved = Error(std::move(text));
}

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      ++i;
      continue;
    }
    // Go folds with unicode.ToUpper(unicode.ToLower(r)); these are the runes
    // that reach ASCII that way, so the only ones that can match our names.
    const DecodedRune d = DecodeRune(name.substr(i));
    // An invalid sequence is looked up as 0 and so falls to the default, which copies its bytes
    // unchanged.
    switch (d.valid ? d.rune : 0) {
      case 0x212A:
        out += 'K';
        break;  // Kelvin sign
      case 0x017F:
        out += 'S';
        break;  // long s
      case 0x0130:
      case 0x0131:
        out += 'I';
        break;  // dotted and dotless i
      default:
        out.append(name.substr(i, d.size));
    }
    i += d.size;
  }
  return out;
}

namespace detail {

std::string_view KindWord(Node::Kind kind) {
  switch (kind) {
    case Node::Kind::kNull:
      return "null";
    case Node::Kind::kBool:
      return "bool";
    case Node::Kind::kNumber:
      return "number";
    case Node::Kind::kString:
      return "string";
    case Node::Kind::kArray:
      return "array";
    case Node::Kind::kObject:
      return "object";
  }
  return "";
}

// Handles a value of the wrong kind. A null is consumed without an error, and the target is not
// touched. Anything else is noted in the state and skipped, so the reader stands after the value
// and decoding can go on. The result is an error only for bad syntax.
Result<void> Mismatch(Reader& r, Node::Kind kind, DecodeState& s, std::string_view go_type) {
  if (kind == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    return {};
  }
  s.TypeError(KindWord(kind), go_type);
  if (!r.Skip()) return Reader::SyntaxError();
  return {};
}

std::optional<int64_t> ParseSigned(std::string_view literal) {
  int64_t v = 0;
  const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
  // The whole literal must be consumed: "1.5" stops at the point and "1e2" at the e, so both are
  // refused, as is 9223372036854775808 for its range.
  if (res.ec != std::errc() || res.ptr != literal.data() + literal.size()) return std::nullopt;
  return v;
}

// from_chars takes no minus sign for an unsigned type, so "-1" is refused at its first character.
std::optional<uint64_t> ParseUnsigned(std::string_view literal) {
  uint64_t v = 0;
  const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), v);
  if (res.ec != std::errc() || res.ptr != literal.data() + literal.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseNumber(std::string_view literal, int bits) {
  auto d = ParseFloat(literal);
  if (!d) return std::nullopt;  // only overflow: the scanner has checked the syntax
  if (bits != 32) return *d;
  // The literal is read again as a float instead of narrowing the double, so it is rounded once
  // and not twice.
  float f = 0;
  const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), f);
  // The double tells the two cases apart: 1e39 is at least 1 and so overflowed, while 1e-60 is
  // below 1 and becomes a zero that keeps its sign.
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars says the same for underflow, which Go rounds to zero.
    if (std::fabs(*d) >= 1) return std::nullopt;
    return std::signbit(*d) ? -0.0 : 0.0;
  }
  return static_cast<double>(f);
}

Error UnknownField(std::string_view key) { return Error("json: unknown field " + Quote(key)); }

Error InvalidStringTag(std::string_view text, std::string_view go_type) {
  return Error("json: invalid use of ,string struct tag, trying to unmarshal " + Quote(text) + " into " +
               std::string(go_type));
}

Error UnquotedStringTag(std::string_view go_type) {
  return Error("json: invalid use of ,string struct tag, trying to unmarshal unquoted value into " +
               std::string(go_type));
}

Error ReaderRefused() { return Error("json: the reader refused a text the scanner accepts"); }

// Does not return to its caller: the error goes to stderr and the process is aborted.
void MarshalFailed(const Error& e) {
  std::fprintf(stderr, "json: encoding a value that cannot fail failed: %s\n", e.Text().c_str());
  std::abort();
}

}  // namespace detail
}  // namespace base::json
