// time.Time in JSON: written in RFC 3339 with trimmed fraction, read as Go's
// Time.UnmarshalJSON does (the literal parsed with the layout in quotes).
#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace base::json::detail {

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

Result<void> DecodeTime(const Node& n, Time& t, DecodeState& s) {
  switch (n.kind) {
    case Node::Kind::kNull:
      return {};
    case Node::Kind::kArray:
    case Node::Kind::kObject:
      s.TypeError(KindWord(n), "time.Time");
      return {};
    default:
      break;
  }
  auto parsed = ParseQuotedRFC3339(n.Literal());
  if (!parsed) return Fail(parsed.error());
  t = *parsed;
  return {};
}

}  // namespace base::json::detail
