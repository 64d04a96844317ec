/*
 * Tests how the client's settings are read and logged. ReadFrom replaces the process environment
 * with a map, so the outcome does not depend on the machine running the tests. The cases cover
 * defaults, parsing by type, the exact text of combined errors and the hiding of passwords.
 */
#include "client/config/config.h"

#include <gtest/gtest.h>

#include <map>

#include "base/json/tree.h"

namespace client::config {
namespace {

base::Result<Client> ReadFrom(std::map<std::string, std::string> vars) {
  // A name absent from the map gives nullopt, as an unset variable would, while a name mapped to
  // "" counts as set but empty. The map is copied into the lambda.
  return Read([vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ConfigTest, DefaultsWhenNothingIsSet) {
  auto c = ReadFrom({});
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->Scheme, "http");
  EXPECT_EQ(c->Host, "localhost");
  EXPECT_EQ(c->Port, 18080);
  EXPECT_FALSE(c->SecureSkip);
  EXPECT_TRUE(c->BasicAuthPasswd.Empty());
  EXPECT_EQ(c->RetryWaitMin, std::chrono::seconds(1));
  EXPECT_EQ(c->RetryWaitMax, std::chrono::seconds(30));
  EXPECT_EQ(c->RetryMax, 4);
  EXPECT_FALSE(c->UseJsonFormat);
}

TEST(ConfigTest, ValuesAreParsedByType) {
  auto c = ReadFrom({{"API_PORT", ""},
                     {"API_SECURE_SKIP", "T"},
                     {"API_ACCOUNT_AUTH_PASSWORD", "pw"},
                     {"CLIENT_RETRY_WAIT_MIN", "1m30s"},
                     {"CLIENT_RETRY_MAX", "-1"}});
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->Port, 18080);  // empty takes the default
  EXPECT_TRUE(c->SecureSkip);
  EXPECT_EQ(c->AccountAuthPasswd.String(), "pw");
  // 1m30s is 60 + 30 = 90 seconds.
  EXPECT_EQ(c->RetryWaitMin, std::chrono::seconds(90));
  // Reading checks only that the number fits its type; a negative retry count is accepted.
  EXPECT_EQ(c->RetryMax, -1);
}

TEST(ConfigTest, EveryBadFieldIsReportedInOneMessage) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  };
  // 2147483648 is one above the largest int32 and -2147483649 one below the smallest, so both are
  // well-formed numbers that fail on range alone. The last case has two bad variables: their
  // errors come in table order, joined by "; " after a single "env: " prefix.
  const Case cases[] = {
      {{{"API_PORT", "abc"}},
       R"(env: parse error on field "Port" of type "int32": strconv.ParseInt: parsing "abc": invalid syntax)"},
      {{{"API_PORT", "2147483648"}},
       R"(env: parse error on field "Port" of type "int32": strconv.ParseInt: parsing "2147483648": value out of range)"},
      {{{"CLIENT_RETRY_WAIT_MIN", "2"}},
       R"(env: parse error on field "RetryWaitMin" of type "time.Duration": unable to parse duration: time: missing unit in duration "2")"},
      {{{"API_SECURE_SKIP", "yes"}, {"CLIENT_RETRY_MAX", "-2147483649"}},
       R"(env: parse error on field "SecureSkip" of type "bool": strconv.ParseBool: parsing "yes": invalid syntax; )"
       R"(parse error on field "RetryMax" of type "int32": strconv.ParseInt: parsing "-2147483649": value out of range)"},
  };
  for (const auto& c : cases) {
    auto r = ReadFrom(c.vars);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

TEST(ConfigTest, LogFormHidesPasswords) {
  Client c;
  c.BasicAuthUser = "alice";
  c.BasicAuthPasswd = Secret("s3cret");
  nlohmann::json any = base::json::TreeOf(base::log::ToAny(c.LogValue()));
  EXPECT_EQ(any["basicAuthUser"], "alice");
  EXPECT_EQ(any["basicAuthPasswd"], "***");
  // This password was never set, yet it shows the same mask, so the log does not tell whether one
  // is configured.
  EXPECT_EQ(any["accountAuthPasswd"], "***");
  // Searches the whole dump, so the password would be found under any other key as well.
  EXPECT_EQ(any.dump().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace client::config
