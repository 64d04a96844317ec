/*
 * Drives ParseConfig with literal argument lists and a lambda in place of the environment. One
 * good command line is read back field by field; then each of several bad ones must fail on its
 * own, and the text of one message is compared.
 */
#include "sandbox/config.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sandbox {
namespace {

TEST(ParseConfigTest, CredentialsFromEnvironmentAndFlags) {
  auto env = [](const std::string& name) -> std::optional<std::string> {
    // Only the first colon parts user from password, so the first line yields "pa:ss". The blank
    // line adds no account, and the carriage return is not part of "x". With the flag's account
    // that makes three.
    if (name == "SANDBOX_ACCOUNTS") return "admin:pa:ss\n\nops:x\r\n";
    return std::nullopt;
  };
  std::ostringstream out;
  auto cfg = ParseConfig({"--account=cli:y", "--ldap-user", "cn=u,dc=ex:pw", "--auth", "none", "--port", "8080",
                          "-access-ttl", "1m30s", "-seed-users", "3"},
                         env, out);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Text();
  ASSERT_EQ(cfg->accounts.size(), 3u);
  EXPECT_EQ(cfg->accounts[0].user, "admin");
  EXPECT_EQ(cfg->accounts[0].password, "pa:ss");
  EXPECT_EQ(cfg->accounts[1].password, "x");
  EXPECT_EQ(cfg->accounts[2].user, "cli");
  EXPECT_EQ(cfg->ldap_users[0].user, "cn=u,dc=ex");
  EXPECT_EQ(cfg->auth, AuthMode::kNone);
  EXPECT_EQ(cfg->server.port, 8080);
  EXPECT_EQ(cfg->access_ttl, std::chrono::seconds(90));
  EXPECT_EQ(cfg->seed_users, 3);

  auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"},
                                       {"--port"},
                                       {"--basic", ":pw"},
                                       {"--tls-key", "k.pem"},
                                       {"-access-ttl", "2d"},
                                       {"-auth", "maybe"},
                                       {"-seed-users", "-1"},
                                       {"stray"}}) {
    EXPECT_FALSE(ParseConfig(bad, none, out).has_value()) << bad[0];
  }
  // The loop's messages went to this same stream, and the check below reads its first line.
  out.str("");
  EXPECT_FALSE(ParseConfig({"-basic", ":pw"}, none, out));
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), R"(invalid value ":pw" for flag -basic: want user:password)");
}

}  // namespace
}  // namespace sandbox
