/*
 * Runs the binder on maps instead of the real environment, so that each case fixes which variables
 * are unset, empty or set. Read binds a small record and returns it or the joined error; the later
 * tests use a Binder directly to look at fields after a failure. Only the last test touches the
 * process environment.
 */
#include "base/env/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace base::env {
namespace {

using std::chrono::seconds;

// The returned function owns the map, so it stays usable after the caller's map is gone.
LookupFunc From(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    // A missing name gives nothing while an empty entry gives "", the same distinction
    // LookupProcess makes.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A cut-down settings record, bound the way the client's settings are.
struct Settings {
  std::string host;
  // The numeric fields start at zero, so a default that was not applied would show up as 0 in the
  // checks.
  int32_t port = 0;
  bool secure_skip = false;
  Duration wait_min{};
  int32_t retry_max = 0;
};

Result<Settings> Read(std::map<std::string, std::string> vars) {
  Settings s;
  Binder b(From(std::move(vars)));
  b.Bind("API_HOST", "Host", s.host, {.def = "localhost"});
  b.Bind("API_PORT", "Port", s.port, {.def = "18080"});
  // Without a default or a required marker, an unset variable leaves the false set in the record.
  b.Bind("API_SECURE_SKIP", "SecureSkip", s.secure_skip);
  b.Bind("CLIENT_RETRY_WAIT_MIN", "RetryWaitMin", s.wait_min, {.def = "1s"});
  b.Bind("CLIENT_RETRY_MAX", "RetryMax", s.retry_max, {.def = "4"});
  // The record is given up when any binding failed, even if other fields were filled.
  if (auto r = b.Finish(); !r) return Fail(r.error());
  return s;
}

TEST(BinderTest, DefaultsReplaceUnsetAndEmpty) {
  // The first map leaves every variable unset; the second sets two of them to empty. Both must end
  // in the same record.
  for (const auto& vars :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"API_PORT", ""}, {"API_HOST", ""}}}) {
    auto s = Read(vars);
    ASSERT_TRUE(s) << s.error().Text();
    EXPECT_EQ(s->host, "localhost");
    EXPECT_EQ(s->port, 18080);
    EXPECT_FALSE(s->secure_skip);
    EXPECT_EQ(s->wait_min, seconds(1));
    EXPECT_EQ(s->retry_max, 4);
  }
}

TEST(BinderTest, ParsesSetValues) {
  // The values are chosen at the edges of what is accepted: a negative number, the short boolean
  // "T", a duration of two units (60 + 30 = 90 seconds) and the largest int32_t.
  auto s = Read({{"API_HOST", "example.org"},
                 {"API_PORT", "-1"},
                 {"API_SECURE_SKIP", "T"},
                 {"CLIENT_RETRY_WAIT_MIN", "1m30s"},
                 {"CLIENT_RETRY_MAX", "2147483647"}});
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->host, "example.org");
  EXPECT_EQ(s->port, -1);
  EXPECT_TRUE(s->secure_skip);
  EXPECT_EQ(s->wait_min, seconds(90));
  EXPECT_EQ(s->retry_max, 2147483647);
}

// Whole texts are compared, because the field name, the type name and the parser's wording all
// reach the user. "0x10" fails since settings are read in base 10 only, and 2147483648 is one more
// than an int32_t holds. The last case has two failures, which must appear in binding order with
// "; " between them.
TEST(BinderTest, FailureTexts) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  } cases[] = {
      {{{"API_PORT", "abc"}},
       R"(env: parse error on field "Port" of type "int": strconv.ParseInt: parsing "abc": invalid syntax)"},
      {{{"API_PORT", "0x10"}},
       R"(env: parse error on field "Port" of type "int": strconv.ParseInt: parsing "0x10": invalid syntax)"},
      {{{"CLIENT_RETRY_MAX", "2147483648"}},
       R"(env: parse error on field "RetryMax" of type "int": strconv.ParseInt: parsing "2147483648": value out of range)"},
      {{{"API_SECURE_SKIP", "yes"}},
       R"(env: parse error on field "SecureSkip" of type "bool": strconv.ParseBool: parsing "yes": invalid syntax)"},
      {{{"CLIENT_RETRY_WAIT_MIN", "2"}},
       R"(env: parse error on field "RetryWaitMin" of type "time.Duration": unable to parse duration: time: missing unit in duration "2")"},
      {{{"API_PORT", "abc"}, {"CLIENT_RETRY_WAIT_MIN", "x"}},
       R"(env: parse error on field "Port" of type "int": strconv.ParseInt: parsing "abc": invalid syntax; )"
       R"(parse error on field "RetryWaitMin" of type "time.Duration": unable to parse duration: time: invalid duration "x")"},
  };
  for (const Case& c : cases) {
    auto s = Read(c.vars);
    // Stops before error() is read, which a successful result does not have.
    ASSERT_FALSE(s) << c.want;
    EXPECT_EQ(s.error().Text(), c.want);
  }
}

TEST(BinderTest, RequiredNeedsPresenceOnly) {
  // The user starts as "old" to show that a failed binding leaves the field alone.
  std::string user = "old", password, vhost;
  Binder b(From({{"RABBITMQ_VHOST", ""}}));
  b.Bind("RABBITMQ_USER", "User", user, {.required = true});
  b.Bind("RABBITMQ_PASSWORD", "Password", password, {.required = true});
  // Set but empty: this counts as present, so it adds no failure and vhost stays empty.
  b.Bind("RABBITMQ_VHOST", "VHost", vhost, {.required = true});
  // The variable is unset, yet the default satisfies the required marker. It writes to vhost as
  // well, which is why vhost is "localhost" at the end.
  b.Bind("RABBITMQ_HOST", "Host", vhost, {.def = "localhost", .required = true});
  auto r = b.Finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), R"(env: required environment variable "RABBITMQ_USER" is not set; )"
                              R"(required environment variable "RABBITMQ_PASSWORD" is not set)");
  // The payload keeps the two failures as separate errors, so a caller need not split the joined
  // text.
  const AggregateError* all = r.error().As<AggregateError>();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->errors.size(), 2u);
  EXPECT_EQ(user, "old");  // a failed field keeps its value
  EXPECT_EQ(vhost, "localhost");
}

TEST(BinderTest, WidthsFollowTheCppType) {
  int64_t big = 0;
  uint32_t small = 0;
  // The first value is the largest int64_t, 2^63 - 1, and must pass; the second is 2^32, one past
  // the largest uint32_t, and must fail.
  Binder b(From({{"BIG", "9223372036854775807"}, {"SMALL", "4294967296"}}));
  b.Bind("BIG", "Big", big);
  b.Bind("SMALL", "Small", small);
  auto r = b.Finish();
  // A later failure does not undo a field that was bound before it.
  EXPECT_EQ(big, 9223372036854775807);
  ASSERT_FALSE(r);
  EXPECT_EQ(
      r.error().Text(),
      R"(env: parse error on field "Small" of type "uint": strconv.ParseUint: parsing "4294967296": value out of range)");
}

// Can be built from a string and has no Parse, so it selects the Bind overload that takes the text
// as it is.
struct Secret {
  explicit Secret(std::string v = "") : value(std::move(v)) {}
  std::string value;
};

// Its static Parse satisfies SelfParsing, which selects the overload that calls it. Only "high" is
// accepted.
struct Level {
  int n = 0;
  static Result<Level> Parse(std::string_view s) {
    if (s == "high") return Level{2};
    return Fail(R"(unknown level ")" + std::string(s) + R"(")");
  }
};

TEST(BinderTest, OwnTypes) {
  Secret secret;
  Level level, bad;
  Binder b(From({{"PASSWORD", "p@ss"}, {"LEVEL", "high"}, {"OTHER", "low"}}));
  b.Bind("PASSWORD", "Password", secret, {.type = "config.Secret"});
  b.Bind("LEVEL", "Level", level, {.type = "config.Level"});
  b.Bind("OTHER", "Other", bad, {.type = "config.Level"});
  auto r = b.Finish();
  EXPECT_EQ(secret.value, "p@ss");
  EXPECT_EQ(level.n, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), R"(env: parse error on field "Other" of type "config.Level": unknown level "low")");
}

TEST(LookupProcessTest, TellsUnsetFromEmpty) {
  // The last argument makes setenv replace a value the variable may already have.
  setenv("MORVA_ENV_TEST_EMPTY", "", 1);
  unsetenv("MORVA_ENV_TEST_UNSET");
  EXPECT_EQ(LookupProcess("MORVA_ENV_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(LookupProcess("MORVA_ENV_TEST_UNSET"), std::nullopt);
  // The environment is shared by the whole process, so the variable is removed again for the tests
  // that follow.
  unsetenv("MORVA_ENV_TEST_EMPTY");
}

}  // namespace
}  // namespace base::env
