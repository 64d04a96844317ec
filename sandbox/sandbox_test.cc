#include "sandbox/sandbox.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {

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
  EXPECT_EQ((*sb)->Handle(Request("GET", "/p/nothing")).status, 404);
}

}  // namespace
}  // namespace sandbox
