#include "tools/config/tenvey.h"

#include <gtest/gtest.h>

#include <map>

namespace tools::config {
namespace {

using Vars = std::map<std::string, std::string>;

base::Result<TENVEY> ReadFrom(Vars vars) {
  return ReadTENVEY([vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

const Vars kTenant = {{"TENVEY_CLIENT_ID", "app"}, {"TENVEY_CLIENT_SECRET", "s3cret"}, {"TENVEY_TENANT_ID", "t1"}};

Vars With(Vars extra) {
  Vars v = kTenant;
  for (auto& [k, val] : extra) v[k] = val;
  return v;
}

TEST(TENVEYTest, ReadsTheTenantAndDefaultEndpoints) {
  auto c = ReadFrom(kTenant);
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(c->ClientID, "app");
  EXPECT_EQ(c->ClientSecret.String(), "s3cret");
  EXPECT_EQ(c->TenantID, "t1");
  EXPECT_EQ(c->login_endpoint, "https://login.microsoftonline.com");
  EXPECT_EQ(c->graph_endpoint, "https://graph.microsoft.com");

  // Present but empty satisfies "required"; an empty endpoint takes the default.
  auto empty = ReadFrom({{"TENVEY_CLIENT_ID", ""},
                         {"TENVEY_CLIENT_SECRET", ""},
                         {"TENVEY_TENANT_ID", ""},
                         {"TENVEY_GRAPH_ENDPOINT", ""}});
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(empty->graph_endpoint, "https://graph.microsoft.com");
}

TEST(TENVEYTest, MissingVariablesAreListedTogether) {
  auto none = ReadFrom({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "env: required environment variable \"TENVEY_CLIENT_ID\" is not set; "
            "required environment variable \"TENVEY_CLIENT_SECRET\" is not set; "
            "required environment variable \"TENVEY_TENANT_ID\" is not set");
  auto two = ReadFrom({{"TENVEY_CLIENT_SECRET", "x"}, {"TENVEY_LOGIN_ENDPOINT", "ftp://h"}});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().Text(),
            "env: required environment variable \"TENVEY_CLIENT_ID\" is not set; "
            "required environment variable \"TENVEY_TENANT_ID\" is not set; "
            "parse error on field \"LoginEndpoint\" of type \"string\": \"ftp://h\" is not an https URL "
            "(plain http only to a loopback host)");
}

TEST(TENVEYTest, Endpoints) {
  struct Case {
    std::string in, want;  // want: the kept URL, or the error after the quoted input
  };
  const Case ok[] = {
      {"https://login.microsoftonline.us/", "https://login.microsoftonline.us"},
      {"https://gw.example:8443/graph//", "https://gw.example:8443/graph"},
      {"HTTPS://Graph.Example", "HTTPS://Graph.Example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:1/", "http://localhost:1"},
      {"http://[::1]:9", "http://[::1]:9"},
  };
  for (const auto& tc : ok) {
    auto got = ParseEndpoint(tc.in);
    ASSERT_TRUE(got) << tc.in << ": " << got.error().Text();
    EXPECT_EQ(*got, tc.want);
  }
  const Case bad[] = {
      {"http://graph.example", "is not an https URL (plain http only to a loopback host)"},
      {"http://0.0.0.0:80", "is not an https URL (plain http only to a loopback host)"},
      {"ftp://127.0.0.1", "is not an https URL (plain http only to a loopback host)"},
      {"https://graph.example/?x=1", "has a query or a fragment"},
      {"https://graph.example#frag", "has a query or a fragment"},
      {"https://user@graph.example", "has user information"},
      {"https://graph .example", "contains a space or a control character"},
      {"graph.example", "is not an absolute URL"},
      {"https://", "is not an absolute URL"},
      {"https:///v1", "has no host"},
      {"https://h:99999", "is not a URL: "},
  };
  for (const auto& tc : bad) {
    auto got = ParseEndpoint(tc.in);
    ASSERT_FALSE(got) << tc.in;
    EXPECT_TRUE(got.error().Text().starts_with("\"" + tc.in + "\" " + tc.want)) << got.error().Text();
  }
  // A password in the URL is not repeated.
  EXPECT_EQ(ParseEndpoint("https://user:pw@graph.example").error().Text(),
            "\"https://user:***@graph.example\" has user information");
}

TEST(TENVEYTest, TheSecretLogsMasked) {
  auto c = ReadFrom(With({{"TENVEY_CLIENT_SECRET", "do-not-show"}}));
  ASSERT_TRUE(c);
  std::string line;
  base::log::Logger logger(base::log::NewTextHandler({.sink = [&](std::string_view l) { line += l; }}));
  logger.Info("cfg", {{"tenvey", *c}});
  EXPECT_EQ(line.find("do-not-show"), std::string::npos) << line;
  EXPECT_NE(line.find("tenvey.clientSecret=***"), std::string::npos) << line;
}

}  // namespace
}  // namespace tools::config
