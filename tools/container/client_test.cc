/*
 * Drives the client from configuration to answer against a local Engine, checking the returned
 * path or error text and, where it matters, the exact request lines the Engine recorded. The
 * fixture gives each test an empty configuration directory, a socket path and two registered
 * containers, but starts no listener; a test that needs an Engine starts it before its first
 * GetLogPath. Make supplies the environment from a map, so variables of the real process have no
 * influence.
 */
#include "tools/container/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tools/container/engine_standin.h"

namespace tools::container {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::EngineStandin;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps parallel runs apart, and remove_all clears what an interrupted run with
    // the same ID left behind.
    dir_ = (fs::temp_directory_path() / ("container-client-" + std::to_string(getpid()))).string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/cfg");
    socket_ = dir_ + "/engine.sock";
    engine_.AddContainer("morva-server", {"0123abcd", "/var/lib/docker/containers/0123abcd/0123abcd-json.log"});
    engine_.AddContainer("no-logs", {"feed", ""});
  }
  void TearDown() override {
    engine_.Stop();
    fs::remove_all(dir_);
  }

  base::Result<Client> Make(std::map<std::string, std::string> env) {
    // try_emplace keeps a DOCKER_CONFIG given by the test. The default directory has no
    // config.json, so nothing there selects a context.
    env.try_emplace("DOCKER_CONFIG", dir_ + "/cfg");
    // env is captured by value because the client keeps the lookup function after Make has
    // returned.
    return NewClient(base::Context::Background(), [env](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
  }

  std::string dir_, socket_;
  EngineStandin engine_;
};

TEST_F(ClientTest, NegotiatesTheVersionAndInspects) {
  engine_.ListenUnix(socket_);
  auto c = Make({{"DOCKER_HOST", "unix://" + socket_}});
  ASSERT_TRUE(c) << c.error().Text();
  auto ctx = base::Context::Background();
  auto path = c->GetLogPath(ctx, "  morva-server\n");
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*path, "/var/lib/docker/containers/0123abcd/0123abcd-json.log");
  auto none = c->GetLogPath(ctx, "no-logs");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
  // Two inspections share one ping, and both use 1.43, the lower of the Engine's version and
  // kMaxAPIVersion.
  EXPECT_THAT(engine_.Requests(), ElementsAre("GET /_ping", "GET /v1.43/containers/morva-server/json",
                                              "GET /v1.43/containers/no-logs/json"));
}

TEST_F(ClientTest, AFixedVersionSkipsThePing) {
  engine_.ListenUnix(socket_);
  auto c = Make({{"DOCKER_HOST", "unix://" + socket_}, {"DOCKER_API_VERSION", "1.41"}});
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->GetLogPath(base::Context::Background(), "0123abcd"));
  EXPECT_THAT(engine_.Requests(), ElementsAre("GET /v1.41/containers/0123abcd/json"));
  // A fixed version is not lowered to what the Engine supports: 1.99 is sent as it stands and the
  // refusal comes back as the daemon's error.
  auto too_new = Make({{"DOCKER_HOST", "unix://" + socket_}, {"DOCKER_API_VERSION", "1.99"}});
  auto got = too_new->GetLogPath(base::Context::Background(), "morva-server");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(),
            "Error response from daemon: client version 1.99 is too new. Maximum supported API version is 1.43");
}

TEST_F(ClientTest, Failures) {
  engine_.ListenUnix(socket_);
  auto c = Make({{"DOCKER_HOST", "unix://" + socket_}});
  ASSERT_TRUE(c);
  auto ctx = base::Context::Background();
  auto empty = c->GetLogPath(ctx, " \t");
  auto unknown = c->GetLogPath(ctx, "nope");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "invalid container name or ID: value is empty");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "Error response from daemon: No such container: nope");
  // The empty name never reached the Engine.
  EXPECT_THAT(engine_.Requests(), ElementsAre("GET /_ping", "GET /v1.43/containers/nope/json"));

  engine_.Stop();
  auto gone = Make({{"DOCKER_HOST", "unix://" + socket_}});
  ::testing::internal::CaptureStdout();
  // Two requests fail here. The ping's error is dropped, and the inspection's own connection error
  // is the one returned.
  auto unreachable = gone->GetLogPath(ctx, "morva-server");
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().Text(),
            "Cannot connect to the Docker daemon at unix://" + socket_ + ". Is the docker daemon running?");
}

TEST_F(ClientTest, AnEngineThatNeverAnswersTimesOut) {
  const int s = tools::container::testing::ListenSilently(socket_);
  ASSERT_GE(s, 0);
  // The endpoint is built by hand because NewClient offers no way to pass a timeout and would wait
  // the full kRequestTimeout.
  Endpoint endpoint;
  endpoint.host = "unix://" + socket_;
  endpoint.proto = "unix";
  endpoint.addr = socket_;
  // Giving a version skips the ping, so a single request runs into the 300 ms limit instead of two
  // in a row.
  APIClient api(endpoint, "1.43", std::chrono::milliseconds(300));
  auto got = api.ContainerInspect(base::Context::Background(), "morva-server");
  close(s);
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Text(), ::testing::HasSubstr("context deadline exceeded (Client.Timeout exceeded"));
}

TEST_F(ClientTest, TalksTLSWithClientCertificates) {
  ASSERT_TRUE(testing::MakeTestCertificates(dir_));
  // The port comes from the listener, so DOCKER_HOST can be put together only after this call.
  const int port = engine_.ListenTLS(dir_ + "/server-cert.pem", dir_ + "/server-key.pem", dir_ + "/ca.pem");
  const std::string host = "tcp://127.0.0.1:" + std::to_string(port);
  // DOCKER_TLS_VERIFY turns on TLS with the server's certificate checked, and DOCKER_CERT_PATH is
  // where ca.pem, cert.pem and key.pem are looked for.
  auto c = Make({{"DOCKER_HOST", host}, {"DOCKER_TLS_VERIFY", "1"}, {"DOCKER_CERT_PATH", dir_}});
  ASSERT_TRUE(c);
  auto ctx = base::Context::Background();
  auto path = c->GetLogPath(ctx, "morva-server");
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*path, "/var/lib/docker/containers/0123abcd/0123abcd-json.log");

  // Without the client certificate the server refuses the handshake.
  fs::create_directories(dir_ + "/ca-only");
  // With only ca.pem present, cert_file and key_file stay empty while the server can still be
  // verified, so what is missing is the client's identity.
  fs::copy_file(dir_ + "/ca.pem", dir_ + "/ca-only/ca.pem");
  auto anonymous = Make({{"DOCKER_HOST", host}, {"DOCKER_TLS_VERIFY", "1"}, {"DOCKER_CERT_PATH", dir_ + "/ca-only"}});
  ::testing::internal::CaptureStdout();
  auto refused = anonymous->GetLogPath(ctx, "morva-server");
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace tools::container
