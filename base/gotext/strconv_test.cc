/*
 * Pins the exact texts and values of Go-style quoting, escaping, number parsing and float
 * formatting. Most tests walk a table of inputs and expected results, so a new case is usually one
 * more row. For the integer parsers, Outcome turns a value or an error into a string, which lets
 * one table hold both. The boolean and float tests check values and syntax errors in separate
 * loops and build the expected error text with Quote, which has its own table here.
 */
#include "base/gotext/strconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace base {
namespace {

TEST(QuoteTest, MatchesGo) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"\xff", R"("\xff")"},
      {"\xc0\x80", R"("\xc0\x80")"},          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"\xe2\x82", R"("\xe2\x82")"},          // truncated
      {"h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac", "\"h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

// The text of a failed parse, or the value printed when it succeeded.
template <class T>
std::string Outcome(const Result<T>& r) {
  // Tests r itself and not *r, so a parsed 0 comes out as "0" and is not taken for a failure.
  if (!r) return r.error().Text();
  return std::to_string(*r);
}

// Unlike Quote, the result has no surrounding quotes and a backslash stays single. \xHH holds the
// code point, so the two bytes c2 9b and the lone byte 9b both give \x9b, and the input cannot be
// recovered from the output.
TEST(EscapeControlTest, ControlsEscapedPrintableKept) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SKU_A", "SKU_A"},
      {"Büro Ω 日本 🙂", "Büro Ω 日本 🙂"},
      {"a\nLicense: x", "a\\nLicense: x"},
      {"a\tb", "a\\tb"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"cr\rbell\a\x7f", "cr\\x0dbell\\x07\\x7f"},
      {"\u0085c1\u009b2J\u00a0", "\\x85c1\\x9b2J\u00a0"},   // C1 code points; U+00A0 is no control
      {"bad\xc2 \xff\xfe end", "bad\\xc2 \\xff\\xfe end"},  // invalid UTF-8, byte by byte
      {"\xc2\x9b", "\\x9b"},                                // C1 CSI as UTF-8: one code point
      {"\x9b", "\\x9b"},                                    // C1 CSI as a lone byte
      {"back\\slash", "back\\slash"},
  };
  // The failing input is printed through Quote, so its control bytes do not reach the terminal
  // raw.
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapeControl(in), want) << Quote(in);
}

// Base 0 reads the prefix and allows underscores, so "1_000" parses there but is a syntax error in
// base 10. The range is lopsided: at 32 bits -2147483648 fits while 2147483648 does not. In base
// 36 "zz" is 35 * 36 + 35 = 1295. Error texts quote the whole input, sign included.
TEST(ParseIntTest, ValuesAndErrors) {
  struct Case {
    std::string in;
    int base, bits;
    std::string want;
  } cases[] = {
      {"123", 10, 0, "123"},
      {"-123", 10, 64, "-123"},
      {"+5", 10, 64, "5"},
      {"zz", 36, 64, "1295"},
      {"-2147483648", 10, 32, "-2147483648"},
      {"9223372036854775807", 10, 64, "9223372036854775807"},
      {"-9223372036854775808", 10, 64, "-9223372036854775808"},
      {"0x1F", 0, 64, "31"},
      {"0o17", 0, 64, "15"},
      {"0b101", 0, 64, "5"},
      {"017", 0, 64, "15"},
      {"-0x10", 0, 64, "-16"},
      {"1_000", 0, 64, "1000"},
      {"0x_1f", 0, 64, "31"},
      {"", 10, 64, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-", 10, 64, R"(strconv.ParseInt: parsing "-": invalid syntax)"},
      {"abc", 10, 64, R"(strconv.ParseInt: parsing "abc": invalid syntax)"},
      {"-abc", 10, 64, R"(strconv.ParseInt: parsing "-abc": invalid syntax)"},
      {"1a", 10, 64, R"(strconv.ParseInt: parsing "1a": invalid syntax)"},
      {" 1", 10, 64, R"(strconv.ParseInt: parsing " 1": invalid syntax)"},
      {"1_000", 10, 64, R"(strconv.ParseInt: parsing "1_000": invalid syntax)"},
      {"_1", 0, 64, R"(strconv.ParseInt: parsing "_1": invalid syntax)"},
      {"1__0", 0, 64, R"(strconv.ParseInt: parsing "1__0": invalid syntax)"},
      {"0x", 0, 64, R"(strconv.ParseInt: parsing "0x": invalid syntax)"},
      {"2147483648", 10, 32, R"(strconv.ParseInt: parsing "2147483648": value out of range)"},
      {"-2147483649", 10, 32, R"(strconv.ParseInt: parsing "-2147483649": value out of range)"},
      {"9223372036854775808", 10, 64, R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
      {"-99999999999999999999", 10, 64, R"(strconv.ParseInt: parsing "-99999999999999999999": value out of range)"},
      {"12", 1, 64, R"(strconv.ParseInt: parsing "12": invalid base 1)"},
      {"12", 10, 65, R"(strconv.ParseInt: parsing "12": invalid bit size 65)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(ParseInt(c.in, c.base, c.bits)), c.want) << c.in;
}

// Either sign is a syntax error here, even the "+" that ParseInt takes. The range rows sit one
// past the largest value: 256 for 8 bits, whose maximum is 255.
TEST(ParseUintTest, ValuesAndErrors) {
  struct Case {
    std::string in;
    int bits;
    std::string want;
  } cases[] = {
      {"4294967295", 32, "4294967295"},
      {"18446744073709551615", 64, "18446744073709551615"},
      {"-1", 64, R"(strconv.ParseUint: parsing "-1": invalid syntax)"},
      {"+1", 64, R"(strconv.ParseUint: parsing "+1": invalid syntax)"},
      {"256", 8, R"(strconv.ParseUint: parsing "256": value out of range)"},
      {"18446744073709551616", 64, R"(strconv.ParseUint: parsing "18446744073709551616": value out of range)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(ParseUint(c.in, 10, c.bits)), c.want) << c.in;
}

TEST(ParseIntTest, PayloadTellsSyntaxFromRange) {
  auto syntax = ParseInt("-x", 10, 64);
  ASSERT_FALSE(syntax);
  const NumError* ne = syntax.error().As<NumError>();
  ASSERT_NE(ne, nullptr);
  EXPECT_EQ(ne->func, "ParseInt");
  EXPECT_EQ(ne->num, "-x");
  EXPECT_FALSE(ne->out_of_range);

  // The digits are valid but 300 is above 127, the largest signed 8-bit value, so the range flag
  // must be set.
  auto range = ParseInt("300", 10, 8);
  ASSERT_FALSE(range);
  // ASSERT_NE ends the test on a missing payload, before the next line dereferences it.
  ASSERT_NE(range.error().As<NumError>(), nullptr);
  EXPECT_TRUE(range.error().As<NumError>()->out_of_range);
}

TEST(ParseBoolTest, AcceptsGoSpellingsOnly) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(ParseBool(s), true) << s;
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(ParseBool(s), false) << s;
  for (const char* s : {"", "yes", "tRUE", "2", " true"}) {
    auto r = ParseBool(s);
    // A Result is true when parsing succeeded, whatever the value, so a string wrongly accepted as
    // false fails here too.
    ASSERT_FALSE(r) << s;
    EXPECT_EQ(r.error().Text(), "strconv.ParseBool: parsing " + Quote(s) + ": invalid syntax");
  }
}

// Underscores may stand between digits of the mantissa and the exponent: "1_23.50_0_0e+1_2" is
// 123.5e12. A hexadecimal form needs its p exponent, a power of two, so "0X1.8P1" is 1.5 * 2 = 3
// and "0x1.8" is rejected. "1e-400" underflows to 0 without an error.
TEST(ParseFloatTest, ValuesAndErrors) {
  struct Case {
    std::string in;
    double want;
  } ok[] = {
      {"1.5", 1.5},
      {"-0.25", -0.25},
      {"1e3", 1000},
      {".5", 0.5},
      {"5.", 5},
      {"+7", 7},
      {"0x1p-2", 0.25},
      {"0X1.8P1", 3},
      {"1_000.5", 1000.5},
      {"1e-400", 0},
      {"1E+2", 100},
      {"0.1", 0.1},
      {"1_23.50_0_0e+1_2", 1.235e14},
      {"0x_1p0", 1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : ok) EXPECT_EQ(ParseFloat(c.in), c.want) << c.in;

  EXPECT_EQ(ParseFloat("inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseFloat("-Infinity"), -std::numeric_limits<double>::infinity());
  ASSERT_TRUE(ParseFloat("NaN"));
  // NaN compares unequal even to itself, so the value cannot go through EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*ParseFloat("nan")));

  for (const char* s : {"", "abc", "1e", "1.2.3", ".", "+nan", "0x1.8", "1__0", "_1", "1_", "1e5x", "- 1"}) {
    auto r = ParseFloat(s);
    ASSERT_FALSE(r) << s;
    EXPECT_EQ(r.error().Text(), "strconv.ParseFloat: parsing " + Quote(s) + ": invalid syntax");
  }
  // Above the largest double, about 1.8e308; overflow is an error, unlike the underflow row above.
  auto big = ParseFloat("1e400");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), R"(strconv.ParseFloat: parsing "1e400": value out of range)");
}

// Format 'g' changes to an exponent by decimal magnitude: 100000 (exponent 5) and 0.0001 (exponent
// -4) stay plain, while 1e6 and 0.00001 do not. Exponents have at least two digits. The sum 0.1 +
// 0.2 needs 17 digits to read back as the same double, and negative zero keeps its sign.
TEST(FormatFloatTest, ShortestLikeGo) {
  struct Case {
    double f;
    char fmt;
    std::string want;
  } cases[] = {
      {0, 'g', "0"},
      {0, 'e', "0e+00"},
      {0, 'f', "0"},
      {-0.0, 'g', "-0"},
      {1, 'g', "1"},
      {1, 'e', "1e+00"},
      {1.5, 'e', "1.5e+00"},
      {152.3, 'g', "152.3"},
      {100000, 'g', "100000"},
      {1e6, 'g', "1e+06"},
      {123456789, 'g', "1.23456789e+08"},
      {0.0001, 'g', "0.0001"},
      {0.00001, 'g', "1e-05"},
      {1e21, 'f', "1000000000000000000000"},
      {1e21, 'g', "1e+21"},
      {1.5e300, 'e', "1.5e+300"},
      {0.1, 'f', "0.1"},
      {0.1 + 0.2, 'g', "0.30000000000000004"},
      {123.456, 'f', "123.456"},
      {123.456, 'e', "1.23456e+02"},
      {-123.456, 'g', "-123.456"},
      {1e-7, 'f', "0.0000001"},
      {1e-7, 'g', "1e-07"},
      {5e-324, 'g', "5e-324"},
      {1.7976931348623157e308, 'g', "1.7976931348623157e+308"},
      {9007199254740992, 'f', "9007199254740992"},
      {std::numeric_limits<double>::quiet_NaN(), 'g', "NaN"},
      {std::numeric_limits<double>::infinity(), 'f', "+Inf"},
      {-std::numeric_limits<double>::infinity(), 'e', "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.f, c.fmt), c.want) << c.want << " " << c.fmt;
}

}  // namespace
}  // namespace base
