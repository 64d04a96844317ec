/*
 * Checks the time formatters and parsers against tables of inputs with the exact texts, instants
 * and error messages expected. Many rows are built around one reference instant, k20060102150405,
 * seen through different offsets and fractions. Error cases compare the whole message, so a change
 * in wording, in quoting or in the order of the field checks makes them fail. One test replaces
 * the process-wide TZ variable and puts it back, so no other thread may use the environment or the
 * local zone while it runs.
 */
#include "base/gotext/gotime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace base {
namespace {

constexpr int64_t k20060102150405 = 1136214245;  // 2006-01-02T15:04:05Z

// The offset changes only how the instant is shown. sec counts from the epoch in UTC, so At(x, 0,
// 7 * 3600) is the same instant as At(x).
Time At(int64_t sec, int32_t nsec = 0, int32_t offset = 0) {
  Time t;
  t.sec = sec;
  t.nsec = nsec;
  t.offset_seconds = offset;
  return t;
}

// The offset moves the printed clock, not the instant: 15:04:05Z shown at +07:00 prints as
// 22:04:05, and the epoch plus 1 ns at -05:30 falls on the previous day at 18:30. Fractions are
// cut, not rounded, so 999'999'999 ns prints as .999 in the millisecond form and never carries
// into the next second.
TEST(FormatRFC3339Test, Forms) {
  struct Case {
    Time t;
    std::string sec, nano, millis;
  } cases[] = {
      {Time{}, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
      {At(0), "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z"},
      {At(k20060102150405, 123456000), "2006-01-02T15:04:05Z", "2006-01-02T15:04:05.123456Z",
       "2006-01-02T15:04:05.123Z"},
      {At(k20060102150405, 5'000'000, 7 * 3600), "2006-01-02T22:04:05+07:00", "2006-01-02T22:04:05.005+07:00",
       "2006-01-02T22:04:05.005+07:00"},
      {At(0, 1, -(5 * 3600 + 1800)), "1969-12-31T18:30:00-05:30", "1969-12-31T18:30:00.000000001-05:30",
       "1969-12-31T18:30:00.000-05:30"},
      {At(951782400), "2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z", "2000-02-29T00:00:00.000Z"},
      {At(253402300799, 999'999'999), "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999999999Z",
       "9999-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.t), c.sec);
    // Trailing zeros go, and with no fraction left the point goes too: 5'000'000 ns prints as .005
    // and 0 ns as nothing.
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.nano);
    EXPECT_EQ(FormatRFC3339Millis(c.t), c.millis);
  }
}

TEST(TimeTest, ZeroAndOrder) {
  EXPECT_TRUE(Time{}.IsZero());
  // The Unix epoch has sec 0, which is not the zero time: that lies 62135596800 seconds earlier.
  EXPECT_FALSE(At(0).IsZero());
  EXPECT_EQ(At(10, 0, 3600), At(10, 0, 0));  // same instant, other zone
  // sec decides first, so 10 s is less than 11 s although its nsec is the larger one.
  EXPECT_LT(At(10, 1), At(11, 0));
}

TEST(TimeTest, SystemClockRoundTrip) {
  // Seconds must be rounded down, not toward zero, to keep nsec in range before the epoch:
  // -1'500'000'001 ns is -2 s plus 499'999'999 ns. This line compiles only where the system clock
  // can hold nanoseconds without loss.
  const auto tp = std::chrono::system_clock::time_point(std::chrono::nanoseconds(-1'500'000'001));
  const Time t = Time::FromSystem(tp, 3600);
  EXPECT_EQ(t.sec, -2);
  EXPECT_EQ(t.nsec, 499'999'999);
  EXPECT_EQ(t.offset_seconds, 3600);
  EXPECT_EQ(t.ToSystem(), tp);
  EXPECT_EQ(Time{}.ToSystem(), std::chrono::system_clock::time_point::min());
}

TEST(TimeTest, LocalOffsetComesFromTheZone) {
  const char* old = std::getenv("TZ");
  // setenv may invalidate the text that getenv returned, so it is copied first. Afterwards old
  // only tells whether TZ was set.
  const std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kolkata", 1);
  // Makes the C library take up the new TZ. The host needs zone data for Asia/Kolkata.
  tzset();
  const Time t = InLocal(At(k20060102150405));
  // EXPECT rather than ASSERT matters here: a failed ASSERT would leave the test before TZ is
  // restored.
  EXPECT_EQ(t.offset_seconds, 5 * 3600 + 1800);
  EXPECT_EQ(FormatRFC3339(t), "2006-01-02T20:34:05+05:30");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // A TZ that was not set before has to be removed, or later tests would run in a changed zone.
    unsetenv("TZ");
  }
  tzset();
}

// Rows with an offset must give the same sec as the Z row: 22:04:05 less 25200 seconds is
// 15:04:05. A fraction is scaled to nanoseconds, so .5 becomes 500'000'000, a tenth digit is
// dropped, and a comma works like the point.
TEST(ParseRFC3339Test, Values) {
  struct Case {
    std::string in;
    int64_t sec;
    int32_t nsec, offset;
  } cases[] = {
      {"2006-01-02T15:04:05Z", k20060102150405, 0, 0},
      {"2006-01-02T22:04:05+07:00", k20060102150405, 0, 25200},
      {"2006-01-02T10:04:05-05:00", k20060102150405, 0, -18000},
      {"2006-01-02T15:04:05+00:00", k20060102150405, 0, 0},
      {"2006-01-02T15:04:05.123456789Z", k20060102150405, 123456789, 0},
      {"2006-01-02T15:04:05.1234567891Z", k20060102150405, 123456789, 0},
      {"2006-01-02T15:04:05.5Z", k20060102150405, 500'000'000, 0},
      {"2006-01-02T15:04:05,5Z", k20060102150405, 500'000'000, 0},
      {"0001-01-01T00:00:00Z", kGoZeroUnix, 0, 0},
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0},
      {"1969-12-31T23:59:59Z", -1, 0, 0},
  };
  for (const Case& c : cases) {
    auto t = ParseRFC3339(c.in);
    // ASSERT ends the test on a parse error, so the lines below do not read a value that is not
    // there.
    ASSERT_TRUE(t) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->sec, c.sec) << c.in;
    EXPECT_EQ(t->nsec, c.nsec) << c.in;
    EXPECT_EQ(t->offset_seconds, c.offset) << c.in;
  }
}

TEST(ParseRFC3339Test, Errors) {
  // Shared by the rows where the text does not fit the layout. What follows is the input left at
  // the point of failure and the layout element wanted there: 2006-01-02 ends where "T" is due, so
  // the rest is empty. Out-of-range fields and extra text have shorter messages without this part.
  const std::string as = R"( as "2006-01-02T15:04:05Z07:00": cannot parse )";
  struct Case {
    std::string in, want;
  } cases[] = {
      {"x", R"(parsing time "x")" + as + R"("x" as "2006")"},
      {"", R"(parsing time "")" + as + R"("" as "2006")"},
      {"20a6-01-02T15:04:05Z", R"(parsing time "20a6-01-02T15:04:05Z")" + as + R"("20a6-01-02T15:04:05Z" as "2006")"},
      {"2006-01-02", R"(parsing time "2006-01-02")" + as + R"("" as "T")"},
      {"2006/01/02T15:04:05Z", R"(parsing time "2006/01/02T15:04:05Z")" + as + R"("/01/02T15:04:05Z" as "-")"},
      {"2006-1-02T15:04:05Z", R"(parsing time "2006-1-02T15:04:05Z")" + as + R"("1-02T15:04:05Z" as "01")"},
      {"2006-01-02T15:04:05", R"(parsing time "2006-01-02T15:04:05")" + as + R"("" as "Z07:00")"},
      {"2006-01-02T15:04:05.Z", R"(parsing time "2006-01-02T15:04:05.Z")" + as + R"(".Z" as "Z07:00")"},
      {"2006-01-02T15:04:05+0700", R"(parsing time "2006-01-02T15:04:05+0700")" + as + R"("+0700" as "Z07:00")"},
      {"2006-01-02 15:04:05Z", R"(parsing time "2006-01-02 15:04:05Z")" + as + R"(" 15:04:05Z" as "T")"},
      {"2006-13-02T15:04:05Z", R"(parsing time "2006-13-02T15:04:05Z": month out of range)"},
      {"2006-00-02T15:04:05Z", R"(parsing time "2006-00-02T15:04:05Z": month out of range)"},
      {"2006-01-02T24:04:05Z", R"(parsing time "2006-01-02T24:04:05Z": hour out of range)"},
      {"2006-01-02T15:60:05Z", R"(parsing time "2006-01-02T15:60:05Z": minute out of range)"},
      {"2006-01-02T15:04:60Z", R"(parsing time "2006-01-02T15:04:60Z": second out of range)"},
      {"2006-01-32T15:04:05Z", R"(parsing time "2006-01-32T15:04:05Z": day out of range)"},
      {"2023-02-29T15:04:05Z", R"(parsing time "2023-02-29T15:04:05Z": day out of range)"},
      {"2006-01-02T15:04:05+25:00", R"(parsing time "2006-01-02T15:04:05+25:00": time zone offset hour out of range)"},
      {"2006-01-02T15:04:05Zjunk", R"(parsing time "2006-01-02T15:04:05Zjunk": extra text: "junk")"},
      {"2006-01-02T15:04:05Z\xff", R"(parsing time "2006-01-02T15:04:05Z\xff": extra text: "\xff")"},
  };
  for (const Case& c : cases) {
    auto t = ParseRFC3339(c.in);
    ASSERT_FALSE(t) << c.in;
    EXPECT_EQ(t.error().Text(), c.want);
  }
}

// The inputs are already in the form the formatter writes, with no trailing zeros in the fraction
// and Z for offset 0. Any other spelling, such as +00:00, would parse but not come back the same.
TEST(ParseRFC3339Test, ReadsBackFormattedText) {
  for (const char* s : {"2006-01-02T15:04:05.999999999-07:00", "1999-12-31T23:59:59.5+14:00", "0001-01-01T00:00:00Z",
                        "2038-01-19T03:14:08.000000001Z"}) {
    auto t = ParseRFC3339(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(FormatRFC3339Nano(*t), s);
  }
}

// Day and month names match in any case, extra spaces after the comma are accepted, and so is a
// fraction that the layout does not show.
TEST(ParseHTTPDateTest, Values) {
  struct Case {
    std::string in;
    int64_t sec;
    int32_t offset;
  } cases[] = {
      {"Mon, 02 Jan 2006 15:04:05 GMT", k20060102150405, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777, 0},
      {"mon, 02 JAN 2006 15:04:05 UTC", k20060102150405, 0},
      {"Fri, 02 Jan 2006 15:04:05 GMT", k20060102150405, 0},  // day name not checked
      {"Mon,  02 Jan 2006 15:04:05 GMT", k20060102150405, 0},
      {"Mon, 02 Jan 2006 15:04:05 EST", k20060102150405, 0},
      {"Mon, 02 Jan 2006 15:04:05 GMT+3", k20060102150405, 3 * 3600},
      {"Mon, 02 Jan 2006 15:04:05.25 GMT", k20060102150405, 0},
  };
  for (const Case& c : cases) {
    auto t = ParseHTTPDate(c.in);
    ASSERT_TRUE(t) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->sec, c.sec) << c.in;
    // For GMT+3 the clock fields are still read as UTC: sec equals that of the GMT row and the
    // three hours appear only in the offset. ParseRFC3339 differs, as it subtracts a numeric
    // offset from the clock.
    EXPECT_EQ(t->offset_seconds, c.offset) << c.in;
  }
}

// A plain number of seconds, the other form Retry-After may take, fails at the day name. Zone
// names must be upper case, unlike day and month names. 31 Feb fits the layout and fails only when
// the day is checked against the month.
TEST(ParseHTTPDateTest, Errors) {
  const std::string as = R"( as "Mon, 02 Jan 2006 15:04:05 MST": cannot parse )";
  struct Case {
    std::string in, want;
  } cases[] = {
      {"120", R"(parsing time "120")" + as + R"("120" as "Mon")"},
      {"Mon, 02 Jan 2006 15:04:05", R"(parsing time "Mon, 02 Jan 2006 15:04:05")" + as + R"("" as "MST")"},
      {"Mon, 02 Foo 2006 15:04:05 GMT",
       R"(parsing time "Mon, 02 Foo 2006 15:04:05 GMT")" + as + R"("Foo 2006 15:04:05 GMT" as "Jan")"},
      {"Mon 02 Jan 2006 15:04:05 GMT",
       R"(parsing time "Mon 02 Jan 2006 15:04:05 GMT")" + as + R"(" 02 Jan 2006 15:04:05 GMT" as ", ")"},
      {"Mon, 02 Jan 2006 15:04:05 gmt", R"(parsing time "Mon, 02 Jan 2006 15:04:05 gmt")" + as + R"("gmt" as "MST")"},
      {"Mon, 31 Feb 2006 15:04:05 GMT", R"(parsing time "Mon, 31 Feb 2006 15:04:05 GMT": day out of range)"},
      {"Mon, 02 Jan 2006 15:04:05 GMT x", R"(parsing time "Mon, 02 Jan 2006 15:04:05 GMT x": extra text: " x")"},
  };
  for (const Case& c : cases) {
    auto t = ParseHTTPDate(c.in);
    ASSERT_FALSE(t) << c.in;
    EXPECT_EQ(t.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace base
