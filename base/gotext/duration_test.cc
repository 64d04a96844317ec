/*
 * Checks duration text in both directions with tables of input and expected result, then sends
 * values through FormatDuration and ParseDuration together. The rows gather where the code changes
 * course: unit boundaries, the two ends of the int64 range, fractions too long to keep and
 * malformed text. Successful parses are compared as nanosecond counts and failures by their whole
 * message.
 */
#include "base/gotext/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace base {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Its magnitude is one greater than that of kMax, which is why the two ends have rows of their
// own.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Below a second the unit shrinks, so 1100 ns is "1.1µs". From a minute up the lower parts are
// written even when zero, as in "1h0m0s". The fraction of a second keeps its inner zeros, as in
// "8m0.000000001s".
TEST(FormatDurationTest, MatchesGo) {
  struct Case {
    Duration d;
    std::string want;
  } cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(1100), "1.1\u00B5s"},
      {microseconds(2), "2\u00B5s"},
      {microseconds(2200), "2.2ms"},
      {microseconds(152300), "152.3ms"},
      {milliseconds(3300), "3.3s"},
      {minutes(1) + seconds(30), "1m30s"},
      {minutes(4) + milliseconds(5001), "4m5.001s"},
      {hours(5) + minutes(6) + milliseconds(7001), "5h6m7.001s"},
      {minutes(8) + nanoseconds(1), "8m0.000000001s"},
      {hours(1), "1h0m0s"},
      {-hours(1), "-1h0m0s"},
      {nanoseconds(-1), "-1ns"},
      {nanoseconds(kMax), "2562047h47m16.854775807s"},
      {nanoseconds(kMin), "-2562047h47m16.854775808s"},
  };
  // EXPECT lets the loop go on, so one wrong row does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

// Units may come in any order ("10.5s4m"), and digits may be absent on one side of the point
// ("5.s", ".5s"). Of the 21 fraction digits in "0.830103483285477580700h", 19 are kept and the
// last two ignored. "0.3333333333333333333h" comes out as exactly 20 minutes through rounding in
// the double. The last rows reach kMax and kMin with one unit, a fraction or several units.
TEST(ParseDurationTest, Values) {
  struct Case {
    std::string in;
    Duration want;
  } cases[] = {
      {"0", nanoseconds(0)},
      {"-0", nanoseconds(0)},
      {"+0", nanoseconds(0)},
      {"5s", seconds(5)},
      {"+5s", seconds(5)},
      {"-5s", -seconds(5)},
      {"1478s", seconds(1478)},
      {"5.6s", milliseconds(5600)},
      {"5.s", seconds(5)},
      {".5s", milliseconds(500)},
      {"1.004s", milliseconds(1004)},
      {"100.00100s", milliseconds(100001)},
      {"10ns", nanoseconds(10)},
      {"11us", microseconds(11)},
      {"12\u00B5s", microseconds(12)},
      {"12\u03BCs", microseconds(12)},
      {"13ms", milliseconds(13)},
      {"15m", minutes(15)},
      {"16h", hours(16)},
      {"3h30m", hours(3) + minutes(30)},
      {"10.5s4m", minutes(4) + milliseconds(10500)},
      {"-2m3.4s", -(minutes(2) + milliseconds(3400))},
      {"1h2m3s4ms5us6ns", hours(1) + minutes(2) + seconds(3) + milliseconds(4) + microseconds(5) + nanoseconds(6)},
      {"39h9m14.425s", hours(39) + minutes(9) + milliseconds(14425)},
      {"0.3333333333333333333h", minutes(20)},
      {"0.830103483285477580700h", minutes(49) + nanoseconds(48372539827)},
      {"9223372036854775807ns", nanoseconds(kMax)},
      {"9223372036854775.807us", nanoseconds(kMax)},
      {"9223372036s854ms775us807ns", nanoseconds(kMax)},
      {"-9223372036854775808ns", nanoseconds(kMin)},
      {"-9223372036854775.808us", nanoseconds(kMin)},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.in);
    // ASSERT is needed because a failed result has no value to read below; it also prints the
    // parser's own message.
    ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
    EXPECT_EQ(got->count(), c.want.count()) << c.in;
  }
}

// The overflow rows stop at different checks. "99999999999999999999s" fails while its digits are
// read, "3000000h" when scaled, as at most 2562047 hours fit, and "9223372036854ms775us808ns" only
// at the end, its sum being exactly 2^63. That sum would be accepted with a minus sign.
TEST(ParseDurationTest, Errors) {
  struct Case {
    // The expected texts are raw strings, so \xc2 in them is four characters, the way TimeQuote
    // spells a byte, while in the inputs it is the byte itself.
    std::string in, want;
  } cases[] = {
      {"", R"(time: invalid duration "")"},
      {"x", R"(time: invalid duration "x")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"1s-1s", R"(time: unknown unit "s-" in duration "1s-1s")"},
      {"1s+", R"(time: unknown unit "s+" in duration "1s+")"},
      {"2", R"(time: missing unit in duration "2")"},
      {"1h2", R"(time: missing unit in duration "1h2")"},
      {"3d", R"(time: unknown unit "d" in duration "3d")"},
      {"1.5S", R"(time: unknown unit "S" in duration "1.5S")"},
      {"9\u00B5x", R"(time: unknown unit "\xc2\xb5x" in duration "9\xc2\xb5x")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
      {"\x85\x85", R"(time: invalid duration "\x85\x85")"},
      {"hello \xffworld", R"(time: invalid duration "hello \xffworld")"},
      {"\xef\xbf\xbd hi", R"(time: invalid duration "\xef\xbf\xbd hi")"},
      {"a\"b\tc", R"(time: invalid duration "a\"b\x09c")"},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.in);
    // The error may be read only once the parse is known to have failed.
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

// 999 and 1500 fall on either side of the step from ns to µs, and 61'000'000'001 becomes
// "1m1.000000001s", where a lost digit would show. kMin comes back only if both directions handle
// a magnitude of 2^63.
TEST(ParseDurationTest, ReadsBackItsOwnText) {
  for (int64_t ns : {int64_t{1}, int64_t{999}, int64_t{1500}, int64_t{1'000'000}, int64_t{61'000'000'001},
                     int64_t{-3'600'000'000'000}, kMax, kMin}) {
    auto back = ParseDuration(FormatDuration(nanoseconds(ns)));
    ASSERT_TRUE(back) << ns;
    // The exact count is compared, so an error of a single nanosecond fails.
    EXPECT_EQ(back->count(), ns);
  }
}

}  // namespace
}  // namespace base
