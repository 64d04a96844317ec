// Instants with a zone offset, printed and parsed as Go's time package does.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/chrono.h"
#include "base/core/error.h"

namespace base {

// Seconds from the Unix epoch to Go's zero time, 0001-01-01T00:00:00Z.
inline constexpr int64_t kGoZeroUnix = -62135596800;

// An instant (seconds and nanoseconds since the Unix epoch) with the zone
// offset it is shown in. A default Time is Go's zero time.
struct Time {
  int64_t sec = kGoZeroUnix;
  int32_t nsec = 0;            // 0 .. 999'999'999
  int32_t offset_seconds = 0;  // east of UTC; an offset of 0 prints as "Z"

  bool IsZero() const { return sec == kGoZeroUnix && nsec == 0; }
  // Equality and order compare the instants only, like Go's Equal/Before.
  friend bool operator==(const Time& a, const Time& b) { return a.sec == b.sec && a.nsec == b.nsec; }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.sec <=> b.sec; c != 0) return c;
    return a.nsec <=> b.nsec;
  }

  static Time FromSystem(std::chrono::system_clock::time_point tp, int32_t offset_seconds = 0);
  // The clock counts nanoseconds in 64 bits (years 1678 to 2262); times
  // outside, Go's zero time among them, give the clock's min() or max().
  std::chrono::system_clock::time_point ToSystem() const;
};

// The current instant, shown in the local zone.
Time Now();
// The same instant shown in the local zone (its offset at that instant).
Time InLocal(const Time& t);

// "2006-01-02T15:04:05Z07:00"
std::string FormatRFC3339(const Time& t);
// "2006-01-02T15:04:05.999999999Z07:00" (trailing zeros of the fraction removed)
std::string FormatRFC3339Nano(const Time& t);
// "2006-01-02T15:04:05.000Z07:00" (exactly three fractional digits)
std::string FormatRFC3339Millis(const Time& t);

// time.Parse(time.RFC3339, s), fractional seconds accepted; Go's error texts,
// e.g. `parsing time "x" as "2006-01-02T15:04:05Z07:00": cannot parse "x" as "2006"`.
Result<Time> ParseRFC3339(std::string_view s);

// time.Parse(`"` + RFC3339 + `"`, s): a JSON literal as Time.UnmarshalJSON
// reads it, e.g. `parsing time "1" as "\"2006-01-02T15:04:05Z07:00\"": cannot parse "1" as "\""`.
Result<Time> ParseQuotedRFC3339(std::string_view s);

// time.Parse(time.RFC1123, s): "Mon, 02 Jan 2006 15:04:05 MST" (Retry-After).
// "UTC" and "GMT" mean offset 0 and "GMT+3" / "GMT-11" carry whole hours.
// Any other abbreviation ("EST", "CEST") is taken as offset 0, as Go does
// for names it cannot resolve; unlike Go, the local zone's own names are not
// consulted, so the result does not depend on the host's zone. The day name
// is not checked against the date. Error texts as Go's, with that layout.
Result<Time> ParseHTTPDate(std::string_view s);

// The time package's own %q for its messages: like strconv.Quote for
// printable ASCII, but every byte of a non-ASCII or control rune as \xNN.
std::string TimeQuote(std::string_view s);

}  // namespace base
