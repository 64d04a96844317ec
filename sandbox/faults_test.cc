/*
 * Checks how rules match and are used up, which scripts are refused, and what replies the answers
 * give. The tests call Load, Take and Reply directly, without a server, and each builds its own
 * objects, so their order does not matter.
 */
#include "sandbox/faults.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

TEST(FaultScriptTest, RulesMatchByMethodAndPathPrefix) {
  FaultScript s;
  ASSERT_TRUE(s.Load(nlohmann::ordered_json::parse(R"({"rules": [
      {"method": "post", "path": "/p/schedule/*", "answers": [{"status": 500, "times": 0}]},
      {"path": "/p/ping", "answers": [{"delay_ms": 5}, {"status": 502}]}]})")));
  // The first rule wants POST and the second has another path, so nothing is used up here.
  EXPECT_FALSE(s.Take("GET", "/p/schedule/1"));
  for (int i = 0; i < 3; ++i) {  // times 0: for good
    auto a = s.Take("POST", "/p/schedule/1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 500);
  }
  // The second rule names no method, so DELETE takes its first answer and the GET below its next
  // one.
  auto delay = s.Take("DELETE", "/p/ping");
  ASSERT_TRUE(delay);
  EXPECT_EQ(delay->status, 0);  // a pure delay: normal handling follows
  EXPECT_EQ(delay->delay_ms, 5);
  EXPECT_EQ(s.Take("GET", "/p/ping")->status, 502);
  EXPECT_FALSE(s.Take("GET", "/p/ping"));
  EXPECT_FALSE(s.Take("GET", "/p/pingx"));
}

TEST(FaultScriptTest, InvalidScriptKeepsTheOldOne) {
  FaultScript s;
  ASSERT_TRUE(s.Load(nlohmann::ordered_json::parse(R"([{"path": "/a", "answers": [{"drop": true}]}])")));
  // In order: no list, no path, a status of the wrong type (nlohmann throws, Load catches), a
  // status above 599, negative times, and a negative cut.
  for (const char* bad :
       {R"({"x": 1})", R"([{"answers": []}])", R"([{"path": "/a", "answers": [{"status": "500"}]}])",
        R"([{"path": "/a", "answers": [{"status": 1000}]}])", R"([{"path": "/a", "answers": [{"times": -1}]}])",
        R"([{"path": "/a", "answers": [{"cut_after_bytes": -1}]}])"}) {
    EXPECT_FALSE(s.Load(nlohmann::ordered_json::parse(bad))) << bad;
  }
  auto a = s.Take("GET", "/a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Reply().drop);
}

TEST(FaultAnswerTest, ReplyBodies) {
  FaultAnswer json_body;
  json_body.status = 503;
  json_body.body = nlohmann::ordered_json{{"message", "busy"}};
  json_body.headers["content-type"] = "text/plain";
  HttpReply r = json_body.Reply();
  EXPECT_EQ(r.body, R"({"message":"busy"})");
  ASSERT_EQ(r.headers.size(), 1u);  // the script's header replaces the default
  EXPECT_EQ(r.headers[0].second, "text/plain");

  FaultAnswer text;
  text.status = 200;
  text.body = "not json";
  EXPECT_EQ(text.Reply().body, "not json");
}

}  // namespace
}  // namespace sandbox
