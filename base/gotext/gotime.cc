/*
 * Converts Time values to and from RFC 3339 text and reads HTTP dates, following Go's parsing
 * rules and messages. A Time holds UTC seconds, nanoseconds and an offset used for display.
 * Formatting adds the offset and splits the sum with CivilFromUnix. Parsing walks a table of
 * layout chunks, each taking its part off the front of the value, then rebuilds the seconds with
 * DaysFromCivil. TimeQuote quotes the input in the error texts here and in the duration code.
 */
#include "base/gotext/gotime.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/gotext/strconv.h"

namespace base {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;

// Division in C++ truncates toward zero. Rounding down puts second -1 in day -1 with a remainder
// of 86399, where plain division would give day 0 and a negative remainder.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  // The calendar repeats every 400 years, or 146097 days. Rounding down keeps yoe within 0..399
  // for negative years too.
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April is
  // 1 and gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Day 0 of the sum is 0000-03-01; the constant moves it to 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
};

// The inverse of DaysFromCivil with the time of day added. The remainder lies within 0..86399 for
// times before 1970 as well, so the clock fields are never negative.
Civil CivilFromUnix(int64_t sec) {
  const int64_t days = FloorDiv(sec, kSecondsPerDay);
  const int64_t rem = sec - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. The last day of an era, 146096,
  // gives 145999 / 365 = 399; without them it would give year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Turns the day of the year back into a month counted from March: day 31 gives 157 / 153 = 1,
  // which is April.
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that follows their March-based one.
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {y, m, d, static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60)};
}

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  // The month must be within 1..12; ParseLayout makes sure of that before it asks.
  return kDays[month - 1];
}

// The sign comes before the zeros and does not count toward the width, so -5 at width 4 becomes
// "-0005". A number wider than the width is written in full.
void AppendPadded(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
  out += digits;
}

enum class FracMode { kNone, kTrimmed, kMillis };

std::string Format(const Time& t, FracMode frac) {
  // sec is UTC, so adding the offset gives the clock reading of that zone.
  const Civil c = CivilFromUnix(t.sec + t.offset_seconds);
  std::string out;
  // Room for the longest usual form: 19 characters of date and time, 10 of fraction and 6 of
  // offset.
  out.reserve(35);
  AppendPadded(out, c.year, 4);
  out += '-';
  AppendPadded(out, c.month, 2);
  out += '-';
  AppendPadded(out, c.day, 2);
  out += 'T';
  AppendPadded(out, c.hour, 2);
  out += ':';
  AppendPadded(out, c.minute, 2);
  out += ':';
  AppendPadded(out, c.second, 2);
  if (frac == FracMode::kMillis) {
    out += '.';
    // Cut, not rounded: 999,999,999 ns gives ".999" and never carries into the seconds.
    AppendPadded(out, t.nsec / 1'000'000, 3);
  } else if (frac == FracMode::kTrimmed && t.nsec != 0) {
    std::string digits;
    // Padding to nine digits keeps the leading zeros: 5,000,000 ns is "005000000", then ".005".
    // Since nsec is not zero, the trimming stops at a digit.
    AppendPadded(digits, t.nsec, 9);
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  if (t.offset_seconds == 0) {
    out += 'Z';
  } else {
    int32_t off = t.offset_seconds;
    out += off < 0 ? '-' : '+';
    // Made positive before it is split, so that -19800 reads "-05:30" and the minutes carry no
    // sign of their own. Seconds of an offset are not shown.
    if (off < 0) off = -off;
    AppendPadded(out, off / 3600, 2);
    out += ':';
    AppendPadded(out, off / 60 % 60, 2);
  }
  return out;
}

// --- Parsing, following the steps and messages of Go's time.Parse. ---

enum class Elem {
  kLiteral,
  kLongYear,
  kZeroMonth,
  kMonth,
  kZeroDay,
  kWeekDay,
  // Takes one or two digits, unlike the month, day, minute and second, which need two.
  kHour,
  kZeroMinute,
  kZeroSecond,
  kColonTZ,
  // An abbreviation such as "GMT"; it does not move the time read.
  kTZName
};

struct Chunk {
  Elem elem;
  std::string_view text;  // the layout's text for this chunk
};

// Error messages quote this string while the parser follows the chunk table below, so the two must
// change together.
constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
const std::vector<Chunk> kRFC3339Chunks = {
    {Elem::kLongYear, "2006"}, {Elem::kLiteral, "-"}, {Elem::kZeroMonth, "01"},  {Elem::kLiteral, "-"},
    {Elem::kZeroDay, "02"},    {Elem::kLiteral, "T"}, {Elem::kHour, "15"},       {Elem::kLiteral, ":"},
    {Elem::kZeroMinute, "04"}, {Elem::kLiteral, ":"}, {Elem::kZeroSecond, "05"}, {Elem::kColonTZ, "Z07:00"},
};

// How Time.UnmarshalJSON reads a JSON literal: the layout in quotes.
constexpr std::string_view kQuotedRFC3339 = "\"2006-01-02T15:04:05Z07:00\"";
// Built from kRFC3339Chunks, which must stay defined above it: dynamic initialization within one
// file runs in order of definition.
const std::vector<Chunk> kQuotedRFC3339Chunks = [] {
  std::vector<Chunk> chunks = {{Elem::kLiteral, "\""}};
  chunks.insert(chunks.end(), kRFC3339Chunks.begin(), kRFC3339Chunks.end());
  chunks.push_back({Elem::kLiteral, "\""});
  return chunks;
}();

constexpr std::string_view kRFC1123 = "Mon, 02 Jan 2006 15:04:05 MST";
const std::vector<Chunk> kRFC1123Chunks = {
    {Elem::kWeekDay, "Mon"},   {Elem::kLiteral, ", "}, {Elem::kZeroDay, "02"},    {Elem::kLiteral, " "},
    {Elem::kMonth, "Jan"},     {Elem::kLiteral, " "},  {Elem::kLongYear, "2006"}, {Elem::kLiteral, " "},
    {Elem::kHour, "15"},       {Elem::kLiteral, ":"},  {Elem::kZeroMinute, "04"}, {Elem::kLiteral, ":"},
    {Elem::kZeroSecond, "05"}, {Elem::kLiteral, " "},  {Elem::kTZName, "MST"},
};

constexpr std::string_view kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// The order matters: a name's index plus one is its month number.
constexpr std::string_view kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Past the end is simply no digit, so callers may probe without checking the length.
bool IsDigitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Two digits, or one when !fixed and no second digit follows.
bool GetNum(std::string_view& s, bool fixed, int& out) {
  // When it fails, both s and out are left as they were.
  if (!IsDigitAt(s, 0)) return false;
  if (!IsDigitAt(s, 1)) {
    if (fixed) return false;
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// Go's atoi: optional sign, then only decimal digits.
bool Atoi(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Eighteen digits always fit in an int64, so the loop needs no overflow check. A sign alone is
  // refused.
  if (s.empty() || s.size() > 18) return false;
  int64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + (c - '0');
  }
  out = neg ? -x : x;
  return true;
}

char LowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Compares without regard to ASCII case and takes the matching name off the front of s. Gives its
// index, or -1 with s untouched.
int Lookup(std::span<const std::string_view> names, std::string_view& s) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (s.size() < name.size()) continue;
    bool same = true;
    for (size_t j = 0; j < name.size() && same; ++j) same = LowerASCII(s[j]) == LowerASCII(name[j]);
    if (same) {
      s.remove_prefix(name.size());
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CutSpace(std::string_view& s) {
  while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
}

// Matches the layout literal `lit` at the front of s; a space in the layout
// matches one or more spaces (or the end of the value).
bool Skip(std::string_view& s, std::string_view lit) {
  while (!lit.empty()) {
    if (lit[0] == ' ') {
      if (!s.empty() && s[0] != ' ') return false;
      // A run of spaces in the layout counts as one, and whatever spaces the value has there go
      // with it.
      CutSpace(lit);
      CutSpace(s);
      continue;
    }
    if (s.empty() || s[0] != lit[0]) return false;
    lit.remove_prefix(1);
    s.remove_prefix(1);
  }
  return true;
}

// "+h" .. "+12" (or "-") after a zone name; the length used, 0 if none.
size_t SignedOffsetLen(std::string_view s) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return 0;
  size_t i = 1;
  int64_t x = 0;
  for (; i < s.size() && IsDigitAt(s, i); ++i) {
    x = x * 10 + (s[i] - '0');
    // A number over 12 rejects the whole offset, not just its last digit: after "GMT+13" the zone
    // is "GMT" and "+13" is left as extra text.
    if (x > 12) return 0;
  }
  return i == 1 ? 0 : i;
}

// The length of a zone abbreviation at the front of s, 0 if it is none.
size_t TimeZoneLen(std::string_view s) {
  if (s.size() < 3) return 0;
  // These mixed-case names would fail the count of capitals below, so they are matched first.
  if (s.starts_with("ChST") || s.starts_with("MeST")) return 4;
  if (s.starts_with("GMT")) return 3 + SignedOffsetLen(s.substr(3));
  if (s[0] == '+' || s[0] == '-') return SignedOffsetLen(s);
  // Counts up to six so that a longer word lands in the default case and is not cut to five
  // letters.
  size_t upper = 0;
  while (upper < 6 && upper < s.size() && s[upper] >= 'A' && s[upper] <= 'Z') ++upper;
  switch (upper) {
    case 3:
      return 3;
    case 4:
      // Four letters have to end in T, as in "CEST"; "WITA" is the exception.
      return (s[3] == 'T' || s.starts_with("WITA")) ? 4 : 0;
    case 5:
      return s[4] == 'T' ? 5 : 0;
    default:
      return 0;
  }
}

Error CannotParse(std::string_view layout, std::string_view value, std::string_view elem,
                  std::string_view layout_elem) {
  return Error("parsing time " + TimeQuote(value) + " as " + TimeQuote(layout) + ": cannot parse " + TimeQuote(elem) +
               " as " + TimeQuote(layout_elem));
}

Error ParseMessage(std::string_view value, std::string_view message) {
  return Error("parsing time " + TimeQuote(value) + std::string(message));
}

Result<Time> ParseLayout(std::string_view layout, const std::vector<Chunk>& chunks, std::string_view value0) {
  std::string_view value = value0;
  int64_t year = 0;
  // For month and day, -1 means that no chunk has set them.
  int month = -1, day = -1, hour = 0, minute = 0, second = 0;
  int32_t nsec = 0;
  bool utc = false;
  // Parsed offsets are whole minutes, hence multiples of 60, so -1 can stand for "none".
  int64_t zone_offset = -1;  // seconds east, from a numeric offset
  std::string_view zone_name;

  for (const Chunk& chunk : chunks) {
    if (chunk.elem == Elem::kLiteral) {
      // Skip may have taken part of the literal already, so the message quotes what was left: for
      // "Mon,02" it starts at "02".
      if (!Skip(value, chunk.text)) return Fail(CannotParse(layout, value0, value, chunk.text));
      continue;
    }
    // Kept so that the message quotes the element from its start, even after a case below has
    // shortened value.
    const std::string_view hold = value;
    bool ok = true;
    std::string_view range_err;
    switch (chunk.elem) {
      case Elem::kLongYear:
        // Demanding a digit first keeps Atoi from reading "-001" as a year.
        if (value.size() < 4 || !IsDigitAt(value, 0)) {
          ok = false;
          break;
        }
        ok = Atoi(value.substr(0, 4), year);
        value.remove_prefix(4);
        break;
      case Elem::kZeroMonth:
        ok = GetNum(value, true, month);
        if (ok && (month <= 0 || month > 12)) range_err = "month";
        break;
      case Elem::kMonth:
        // A failed lookup gives -1, hence month 0 and ok false.
        month = Lookup(kShortMonths, value) + 1;
        ok = month > 0;
        break;
      case Elem::kZeroDay:
        ok = GetNum(value, true, day);  // checked against the month at the end
        break;
      case Elem::kWeekDay:
        ok = Lookup(kShortDays, value) >= 0;  // never checked against the date
        break;
      case Elem::kHour:
        ok = GetNum(value, false, hour);
        if (hour < 0 || hour >= 24) range_err = "hour";
        break;
      case Elem::kZeroMinute:
        ok = GetNum(value, true, minute);
        if (minute < 0 || minute >= 60) range_err = "minute";
        break;
      case Elem::kZeroSecond: {
        ok = GetNum(value, true, second);
        if (!ok) break;
        // A leap second, ":60", is out of range.
        if (second < 0 || second >= 60) {
          range_err = "second";
          break;
        }
        // Fractional seconds are taken though the layout has none.
        if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && IsDigitAt(value, 1)) {
          size_t n = 2;
          while (IsDigitAt(value, n)) ++n;
          // At most the separator and nine digits count; the rest are consumed and dropped. For
          // ".5", used is 2 and ns is 5, and eight multiplications by ten give 500,000,000.
          const size_t used = std::min<size_t>(n, 10);
          int64_t ns = 0;
          Atoi(value.substr(1, used - 1), ns);
          for (size_t i = used; i < 10; ++i) ns *= 10;
          nsec = static_cast<int32_t>(ns);
          value.remove_prefix(n);
        }
        break;
      }
      case Elem::kColonTZ: {
        if (!value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          utc = true;
          break;
        }
        // The shortest numeric offset is "+hh:mm", six characters with the colon at index 3.
        if (value.size() < 6 || value[3] != ':') {
          ok = false;
          break;
        }
        const char sign = value[0];
        std::string_view hh = value.substr(1, 2), mm = value.substr(4, 2);
        value.remove_prefix(6);
        int hr = 0, mn = 0;
        ok = GetNum(hh, true, hr);
        if (ok) ok = GetNum(mm, true, mn);
        if (hr > 24) range_err = "time zone offset hour";
        if (mn > 60) range_err = "time zone offset minute";
        // "+05:30" gives (5 * 60 + 30) * 60 = 19800; the sign is applied below.
        zone_offset = (hr * 60 + mn) * 60;
        if (sign == '-') {
          zone_offset = -zone_offset;
        } else if (sign != '+') {
          ok = false;
        }
        break;
      }
      case Elem::kTZName: {
        // Tested before TimeZoneLen, which would take it as an ordinary three-letter name.
        if (value.starts_with("UTC")) {
          utc = true;
          value.remove_prefix(3);
          break;
        }
        const size_t n = TimeZoneLen(value);
        if (n == 0) {
          ok = false;
          break;
        }
        zone_name = value.substr(0, n);
        value.remove_prefix(n);
        break;
      }
      // Literals are handled before the switch; the case only completes the enum.
      case Elem::kLiteral:
        break;
    }
    // Comes before the ok test, so an out-of-range field is reported as such even when the element
    // also failed to parse.
    if (!range_err.empty()) {
      return Fail(ParseMessage(value0, ": " + std::string(range_err) + " out of range"));
    }
    if (!ok) return Fail(CannotParse(layout, value0, hold, chunk.text));
  }
  if (!value.empty()) return Fail(ParseMessage(value0, ": extra text: " + TimeQuote(value)));

  if (month < 0) month = 1;
  if (day < 0) day = 1;
  // Waits until the whole value is read, because the HTTP layout gives the day before the month
  // and year. 29 February passes for 2024 and not for 2023.
  if (day < 1 || day > DaysIn(month, year)) return Fail(ParseMessage(value0, ": day out of range"));

  Time t;
  t.sec = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  t.nsec = nsec;
  t.offset_seconds = 0;
  if (utc) return t;
  if (zone_offset != -1) {
    // The fields were read on the zone's clock: 12:00 at +02:00 is 10:00 UTC.
    t.sec -= zone_offset;
    t.offset_seconds = static_cast<int32_t>(zone_offset);
    return t;
  }
  if (zone_name.size() > 3 && zone_name.starts_with("GMT")) {
    int64_t hours = 0;
    Atoi(zone_name.substr(3), hours);
    // Like Go, the offset only labels the time; the clock reading stays as given.
    t.offset_seconds = static_cast<int32_t>(hours * 3600);
  }
  // Other zone names leave the offset at 0, so the reading in "PST" is taken as if it were UTC.
  return t;
}

}  // namespace

std::string TimeQuote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const DecodedRune r = DecodeRune(s.substr(i));
    const auto c = static_cast<unsigned char>(s[i]);
    // Control characters and bytes outside ASCII are written byte by byte, so U+00B5 becomes
    // \xc2\xb5.
    if (c >= 0x80 || c < ' ') {
      size_t width = r.size;
      // An invalid sequence is escaped one byte at a time, so the byte after it is examined
      // afresh.
      if (!r.valid) width = 1;
      for (size_t j = 0; j < width; ++j) {
        const auto b = static_cast<unsigned char>(s[i + j]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      i += width;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
    ++i;
  }
  out += '"';
  return out;
}

Time Time::FromSystem(std::chrono::system_clock::time_point tp, int32_t offset_seconds) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  Time t;
  // Rounding down keeps nsec within 0..999,999,999 before 1970: -1 ns becomes sec -1 and nsec
  // 999,999,999.
  t.sec = FloorDiv(ns, 1'000'000'000);
  t.nsec = static_cast<int32_t>(ns - t.sec * 1'000'000'000);
  t.offset_seconds = offset_seconds;
  return t;
}

std::chrono::system_clock::time_point Time::ToSystem() const {
  using std::chrono::system_clock;
  // The clock's nanosecond range spans about 1678 to 2262; times outside
  // (Go's zero time among them) saturate at its ends.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1'000'000'000 - 1;
  // kLimit stops a second short of the range, so adding nsec to the product below cannot overflow.
  if (sec > kLimit) return system_clock::time_point::max();
  if (sec < -kLimit) return system_clock::time_point::min();
  return system_clock::time_point(
      std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(sec * 1'000'000'000 + nsec)));
}

Time Now() { return InLocal(Time::FromSystem(std::chrono::system_clock::now())); }

Time InLocal(const Time& t) {
  Time out = t;
  const std::time_t tt = static_cast<std::time_t>(t.sec);
  std::tm tm{};
  // The offset is the one in force at that instant, summer time included. Only the label changes,
  // not sec; if the conversion fails the time is shown as UTC.
  out.offset_seconds = localtime_r(&tt, &tm) != nullptr ? static_cast<int32_t>(tm.tm_gmtoff) : 0;
  return out;
}

std::string FormatRFC3339(const Time& t) { return Format(t, FracMode::kNone); }
std::string FormatRFC3339Nano(const Time& t) { return Format(t, FracMode::kTrimmed); }
std::string FormatRFC3339Millis(const Time& t) { return Format(t, FracMode::kMillis); }

Result<Time> ParseRFC3339(std::string_view s) { return ParseLayout(kRFC3339, kRFC3339Chunks, s); }

// The quotes are literals of the layout, so s must be the whole JSON string, quotes included.
Result<Time> ParseQuotedRFC3339(std::string_view s) { return ParseLayout(kQuotedRFC3339, kQuotedRFC3339Chunks, s); }

Result<Time> ParseHTTPDate(std::string_view s) { return ParseLayout(kRFC1123, kRFC1123Chunks, s); }

}  // namespace base
