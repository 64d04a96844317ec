/*
 * Runs Interpolate over a fixed variable table and checks the text it returns, the wording and
 * payload of its errors, the nesting limit, and the callback for unset variables. The tests get
 * their lookup from FromVars, which reads one constant map, so they share no changing state and
 * can run in any order.
 */
#include "tools/compose/interpolation.h"

#include <gtest/gtest.h>

#include <map>

namespace tools::compose {
namespace {

const std::map<std::string, std::string> kVars = {{"TAG", "1.2"}, {"EMPTY", ""}, {"HOST", "db"}, {"_x9", "u"}};

// Keeps unset (nullopt) apart from set but empty (""), the difference between the forms with and
// without a colon: ${EMPTY:-d} gives "d", while ${EMPTY-d} gives "".
Lookup FromVars() {
  return [](const std::string& n) -> std::optional<std::string> {
    auto it = kVars.find(n);
    if (it == kVars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Interpolate, SubstitutesEveryForm) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"app-${TAG}", "app-1.2"},
      {"app-$TAG-x", "app-1.2-x"},
      {"$_x9$HOST", "udb"},
      {"${MISSING}", ""},
      {"$MISSING.", "."},
      {"${MISSING:-d}|${EMPTY:-d}|${TAG:-d}", "d|d|1.2"},
      {"${MISSING-d}|${EMPTY-d}|${TAG-d}", "d||1.2"},
      {"${MISSING:+a}|${EMPTY:+a}|${TAG:+a}", "||a"},
      {"${MISSING+a}|${EMPTY+a}|${TAG+a}", "|a|a"},
      {"${EMPTY:?e}x", "ERR"},
      {"${EMPTY?e}x", "x"},
      {"${TAG:?e}", "1.2"},
      {"$${TAG} and $$TAG", "${TAG} and $TAG"},
      {"cost $5, 100% $", "cost $5, 100% $"},
      {"${MISSING:-${HOST}:${TAG}}", "db:1.2"},
      {"${MISSING:-a=b c}", "a=b c"},
      {"${MISSING:-x}}", "x}"},
      {"${}", "ERR"},
      {"${TAG", "ERR"},
      {"${1A}", "ERR"},
      {"${TAG:x}", "ERR"},
      {"${TAG/a/b}", "ERR"},
  };
  for (const auto& c : cases) {
    auto got = Interpolate(c.in, FromVars());
    // "ERR" marks a case that must fail, so no case can expect that word as its output.
    if (c.want == "ERR") {
      EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(Interpolate, ErrorsExplainThemselves) {
  auto required = Interpolate("${DB_PASSWORD:?set it in .env}", FromVars());
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().Text(), "required variable DB_PASSWORD is missing a value: set it in .env");
  ASSERT_NE(required.error().As<MissingRequiredError>(), nullptr);
  EXPECT_EQ(required.error().As<MissingRequiredError>()->variable, "DB_PASSWORD");

  // With no reason after the '?', the message ends without a colon.
  EXPECT_EQ(Interpolate("${X?}", FromVars()).error().Text(), "required variable X is missing a value");
  // A default that is not used is not evaluated.
  EXPECT_TRUE(Interpolate("${TAG:-${NOPE:?never}}", FromVars()));
  EXPECT_EQ(Interpolate("a ${} b", FromVars()).error().Text(),
            "invalid interpolation format: you may need to escape any $ with another $");
}

TEST(Interpolate, NestingIsBounded) {
  std::string text = "x";
  // Each pass wraps one more default around the "x", so the text ends up exactly kMaxNesting
  // references deep, the deepest that still succeeds.
  for (int i = 0; i < kMaxNesting; ++i) text = "${NOPE:-" + text + "}";
  EXPECT_EQ(*Interpolate(text, FromVars()), "x");
  auto deeper = Interpolate("${NOPE:+" + text + "}", FromVars());
  EXPECT_EQ(*deeper, "");  // the replacement of an unset variable is never read
  // TAG is set, so this replacement is read and becomes level 65.
  deeper = Interpolate("${TAG:+" + text + "}", FromVars());
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().Text(), "variable substitution nested too deeply (more than 64 levels)");
  EXPECT_NE(deeper.error().As<NestingTooDeep>(), nullptr);
}

TEST(Interpolate, ReportsUnsetVariables) {
  std::vector<std::string> unset;
  auto got = Interpolate("$A ${B} ${C:-x} ${TAG}", FromVars(), [&](const std::string& n) { unset.push_back(n); });
  ASSERT_TRUE(got);
  // C has a default and TAG has a value, so neither is reported.
  EXPECT_EQ(unset, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace tools::compose
