#include "sandbox/config.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

TEST(ParseTtlTest, Forms) {
  using std::chrono::nanoseconds;
  struct Case {
    const char* text;
    long long ns;  // -1: invalid
  } cases[] = {
      {"2s", 2'000'000'000},
      {"250ms", 250'000'000},
      {"1m30s", 90'000'000'000},
      {"1.5h", 5'400'000'000'000},
      {"0s", 0},
      {"", -1},
      {"5", -1},
      {"s", -1},
      {"-1s", -1},
      {"3 s", -1},
      {"2d", -1},
  };
  for (const Case& c : cases) {
    auto d = ParseTtl(c.text);
    if (c.ns < 0) {
      EXPECT_FALSE(d.has_value()) << c.text;
    } else {
      ASSERT_TRUE(d.has_value()) << c.text;
      EXPECT_EQ(d->count(), c.ns) << c.text;
    }
  }
}

TEST(ParseConfigTest, CredentialsFromEnvironmentAndFlags) {
  auto env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "SANDBOX_ACCOUNTS") return "admin:pa:ss\n\nops:x\r\n";
    return std::nullopt;
  };
  auto cfg = ParseConfig({"--account=cli:y", "--ldap-user", "cn=u,dc=ex:pw", "--auth", "none", "--port", "8080"}, env);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Text();
  ASSERT_EQ(cfg->accounts.size(), 3u);
  EXPECT_EQ(cfg->accounts[0].user, "admin");
  EXPECT_EQ(cfg->accounts[0].password, "pa:ss");
  EXPECT_EQ(cfg->accounts[1].password, "x");
  EXPECT_EQ(cfg->accounts[2].user, "cli");
  EXPECT_EQ(cfg->ldap_users[0].user, "cn=u,dc=ex");
  EXPECT_EQ(cfg->auth, AuthMode::kNone);
  EXPECT_EQ(cfg->server.port, 8080);

  auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--port", "70000"}, {"--port"}, {"--basic", ":pw"}, {"--tls-key", "k.pem"}}) {
    EXPECT_FALSE(ParseConfig(bad, none).has_value()) << bad[0];
  }
}

}  // namespace
}  // namespace sandbox
