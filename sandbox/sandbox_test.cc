/*
 * Drives whole requests through Handle, so that the order of loopback check, faults, credentials
 * and routes is tested together with the stores behind them. Start also brings up a real server in
 * each test, though the requests here skip the network.
 */
#include "sandbox/sandbox.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace sandbox {
namespace {

// The default address is loopback, which lets the same helper reach control paths.
HttpRequest Request(std::string method, std::string path, std::string ip = "127.0.0.1") {
  HttpRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.remote_ip = std::move(ip);
  return r;
}

TEST(SandboxPipelineTest, ControlPathsAreForLoopbackOnly) {
  Config cfg;
  auto sb = Sandbox::Start(cfg);
  ASSERT_TRUE(sb.has_value()) << sb.error().Text();
  // The last address is IPv4-mapped but not loopback, so the "::ffff:" prefix alone must not be
  // enough.
  for (const char* ip : {"10.0.0.5", "192.168.1.2", "::ffff:10.0.0.1"}) {
    EXPECT_EQ((*sb)->Handle(Request("GET", "/_sandbox/requests", ip)).status, 403) << ip;
  }
  for (const char* ip : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_EQ((*sb)->Handle(Request("GET", "/_sandbox/requests", ip)).status, 200) << ip;
  }
}

TEST(SandboxPipelineTest, DelayOnlyFaultFallsThroughToAuthAndRoutes) {
  Config cfg;
  auto sb = Sandbox::Start(cfg);
  ASSERT_TRUE(sb.has_value());
  HttpRequest script = Request("POST", "/_sandbox/faults");
  script.body = R"([{"path": "/p/*", "answers": [{"delay_ms": 1, "times": 2}]}])";
  ASSERT_EQ((*sb)->Handle(script).status, 200);
  EXPECT_EQ((*sb)->Handle(Request("GET", "/p/ping")).status, 401);  // auth still applies
  // No pattern knows this path, so the credential check is skipped and the router answers 404
  // where the request above got 401.
  EXPECT_EQ((*sb)->Handle(Request("GET", "/p/nothing")).status, 404);
}

TEST(SandboxPipelineTest, SeededUsersAreListedAndSurviveAReset) {
  Config cfg;
  // Without credentials required, the listing and the change below need no login first.
  cfg.auth = AuthMode::kNone;
  cfg.seed_users = 3;
  auto sb = Sandbox::Start(cfg);
  ASSERT_TRUE(sb.has_value());
  HttpRequest list = Request("GET", "/p/users");
  list.body = R"({"sort": {"key": "dn", "direction": "asc"}})";
  auto users = [&] {
    HttpReply r = (*sb)->Handle(list);
    EXPECT_EQ(r.status, 200) << r.body;
    return nlohmann::json::parse(r.body);
  };
  auto seeded = users();
  ASSERT_EQ(seeded.size(), 3u);
  EXPECT_EQ(seeded[0]["dn"], "uid=user000000000000,ou=people,dc=example,dc=com");
  // A name outside ASCII shows that UTF-8 text comes through seeding and JSON intact.
  EXPECT_EQ(seeded[2]["attributes"]["cn"][0], "Chloé Müller");
  EXPECT_NE(seeded[0]["operationalAttributes"]["entryUUID"], seeded[1]["operationalAttributes"]["entryUUID"]);
  // Asking again with nothing changed must give an equal listing, entryUUID values included.
  EXPECT_EQ(users(), seeded);  // the kept answer

  // A change shows in the next listing; a reset goes back to the seeded users.
  HttpRequest add = Request("POST", "/p/user");
  add.body = R"({"dn": "uid=new,dc=example,dc=com"})";
  ASSERT_EQ((*sb)->Handle(add).status, 200);
  auto grown = users();
  ASSERT_EQ(grown.size(), 4u);
  // Sorted by dn, "uid=new" comes before "uid=user..." because "n" sorts before "u", so the added
  // user is at index 0.
  EXPECT_EQ(grown[0]["dn"], "uid=new,dc=example,dc=com");
  ASSERT_EQ((*sb)->Handle(Request("POST", "/_sandbox/reset")).status, 200);
  auto reset = users();
  ASSERT_EQ(reset.size(), 3u);
  EXPECT_EQ(reset[1]["dn"], seeded[1]["dn"]);
}

}  // namespace
}  // namespace sandbox
