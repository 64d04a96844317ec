// time.Time in JSON: written in RFC 3339 with trimmed fraction, read as Go's
// Time.UnmarshalJSON does (the literal parsed with the layout in quotes).
#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace base::json::detail {
namespace {

// What Go's Time.UnmarshalJSON does with the literal.
Result<void> FromLiteral(std::string_view literal, Time& t) {
  auto parsed = ParseQuotedRFC3339(literal);
  if (!parsed) return Fail(parsed.error());
  t = *parsed;
  return {};
}

}  // namespace

void EncodeTime(Encoder& e, const Time& t) {
  const std::string s = FormatRFC3339Nano(t);
  // Years outside 0..9999 print with a sign or a fifth digit.
  const bool four_digit_year = s.size() > 4 && s[4] == '-' && s[0] >= '0' && s[0] <= '9';
  if (!four_digit_year) {
    e.Fail(
        Error("json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of range [0,9999]"));
    e.Null();
    return;
  }
  e.String(s);
}

Result<void> ReadTime(Reader& r, Time& t, DecodeState& s) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  switch (k) {
    case Node::Kind::kNull:
    case Node::Kind::kArray:
    case Node::Kind::kObject:
      return Mismatch(r, k, s, "time.Time");
    default:
      break;
  }
  std::string_view literal;  // a string with its quotes, escapes and all
  if (!r.Skip(&literal)) return Reader::SyntaxError();
  return FromLiteral(literal, t);
}

}  // namespace base::json::detail
