// wharfie publish against a broker that blocks its publishers: a RabbitMQ
// node of this test's own (scripts/start-rabbitmq on ports of its own),
// put under a memory or a disk alarm, which no other test may see. The node
// takes seconds to boot, so the binary starts it once and the cases share
// it one after the other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/process.h"

namespace tests::wharfie {
namespace {

using support::RunResult;
using ::testing::HasSubstr;

const std::string kBin = WHARFIE_BIN;
const std::string kScript = std::string(MORVA_SOURCE_DIR) + "/scripts/start-rabbitmq";

bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// A TCP port of loopback that nothing listens on at the moment.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// The broker node of this process: its own name, state directory and
// ports; only the guest user, which may log in over loopback.
class OwnBroker {
 public:
  OwnBroker() {
    const std::string id = "morva-blocked-" + std::to_string(getpid());
    state_ = (std::filesystem::temp_directory_path() / id).string();
    amqp_port_ = FreePort();
    env_ = {{"RABBITMQ_STATE_DIR", state_},
            {"RABBITMQ_NODENAME", id + "@localhost"},
            {"RABBITMQ_AMQP_PORT", std::to_string(amqp_port_)},
            {"RABBITMQ_DIST_PORT", std::to_string(FreePort())},
            {"RABBITMQ_MANAGEMENT_PORT", "0"}};
  }

  // The script's failure, or empty once the node runs.
  std::string Start() {
    RunResult r = support::Run("bash", {kScript}, env_, "", std::chrono::seconds(180));
    if (r.exit_code != 0) return "start-rabbitmq: status " + std::to_string(r.exit_code) + ": " + r.out + r.err;
    return "";
  }
  void Stop() {
    support::Run("bash", {kScript, "stop"}, env_, "", std::chrono::seconds(120));
    std::filesystem::remove_all(state_);
  }
  // rabbitmqctl on this node; true on success.
  bool Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), {kScript, "ctl"});
    RunResult r = support::Run("bash", std::move(args), env_, "", std::chrono::seconds(60));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.exit_code == 0;
  }
  support::Env WharfieEnv(support::Env extra = {}) const {
    support::Env env = {{"RABBITMQ_HOST", "127.0.0.1:" + std::to_string(amqp_port_)},
                        {"RABBITMQ_USER", "guest"},
                        {"RABBITMQ_PASSWORD", "guest"}};
    for (auto& [k, v] : extra) env[k] = v;
    return env;
  }

 private:
  std::string state_;
  int amqp_port_ = 0;
  support::Env env_;
};

class PublishBlockedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists("/usr/lib/rabbitmq/bin/rabbitmq-server") && !UnderCI()) return;
    broker = new OwnBroker;
    start_error = new std::string(broker->Start());
  }
  static void TearDownTestSuite() {
    if (broker != nullptr) broker->Stop();
    delete broker;
    delete start_error;
    broker = nullptr;
    start_error = nullptr;
  }
  void SetUp() override {
    if (broker == nullptr) GTEST_SKIP() << "rabbitmq-server is not installed (scripts/setup)";
    ASSERT_EQ(*start_error, "");
  }

  RunResult Publish(support::Env extra = {}) {
    return support::Run(kBin, {"publish", "-exchange", "amq.direct", "-queue", "nobody", "-jobid", "J1"},
                        broker->WharfieEnv(std::move(extra)));
  }

  static inline OwnBroker* broker = nullptr;
  static inline std::string* start_error = nullptr;
};

// Under an alarm the broker stops reading from a publishing connection and
// never confirms: the publication ends at AMQP_PUBLISH_TIMEOUT, naming the
// block and its reason, or at once on a stop signal. Once the alarm is
// lifted the broker confirms again.
TEST_F(PublishBlockedTest, EndsWhenTheBrokerBlocksPublishers) {
  RunResult r = Publish({{"AMQP_PUBLISH_TIMEOUT", "2s"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  struct Alarm {
    std::vector<std::string> raise, lift;
    std::string reason;
  };
  const Alarm alarms[] = {
      {{"set_vm_memory_high_watermark", "0"}, {"set_vm_memory_high_watermark", "0.4"}, "low on memory"},
      {{"set_disk_free_limit", "1000000GB"}, {"set_disk_free_limit", "50MB"}, "low on disk"},
  };
  for (const auto& alarm : alarms) {
    SCOPED_TRACE(alarm.reason);
    ASSERT_TRUE(broker->Ctl(alarm.raise));
    r = Publish({{"AMQP_PUBLISH_TIMEOUT", "2s"}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("level=ERROR"));
    EXPECT_THAT(r.err, HasSubstr(R"(msg="failed to publish" err="failed to publish a message, or cannot get ok/ack )"
                                 R"(response: the broker blocked the connection (\")" +
                                 alarm.reason +
                                 R"(\") and sent no confirmation within 2s" exchange=amq.direct queue=nobody )"
                                 R"(type=UserAdded jobid=J1 password=***)"));

    // The default limit is a minute; a stop signal ends the wait before.
    for (int sig : {SIGINT, SIGTERM}) {
      auto p = support::RunningProcess::Start(kBin, {"publish", "-exchange", "amq.direct", "-queue", "nobody"},
                                              broker->WharfieEnv(), "", std::chrono::seconds(30));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      p->Signal(sig);
      RunResult end = p->Wait();
      EXPECT_FALSE(end.timed_out) << sig;
      EXPECT_NE(end.exit_code, 0) << sig;
      EXPECT_THAT(end.err, ::testing::Not(HasSubstr("sent a message"))) << sig;
    }

    ASSERT_TRUE(broker->Ctl(alarm.lift));
    r = Publish({{"AMQP_PUBLISH_TIMEOUT", "10s"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("msg=\"sent a message\" exchange=amq.direct queue=nobody jobid=J1 password=***\n"));
  }
}

}  // namespace
}  // namespace tests::wharfie
