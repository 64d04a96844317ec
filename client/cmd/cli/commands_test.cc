// morva-cli's commands run in-process: their flag checks, the decoding of
// -data and their printing, with no process and, where no request is
// made, no server answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/harness.h"

namespace client::cmd::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.server->Get("/status/version", [](const httplib::Request&, httplib::Response& w) {
      w.set_content(R"({"morvaVersion":"1.2.3","serverVersion":"4.5","idFederationClientVersion":"",)"
                    R"("mongoDBVersion":"7.0","rabbitMQVersion":"3.13"})",
                    "application/json");
    });
    harness_.server->Get("/p/server/env/status", [&](const httplib::Request&, httplib::Response& w) {
      ++requests_;
      w.set_content("{}", "application/json");
    });
    harness_.Start();
  }

  testing::Harness harness_;
  int requests_ = 0;
};

// A missing required flag: its line on the output, the command's
// explanation on the error stream, status 2, and nothing sent.
TEST_F(CommandsTest, MissingRequiredFlags) {
  struct Case {
    base::program::Command (*make)(const Env&);
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {HistoryCommand, {"history"}, "required id\n"},
      {HistoryCommand, {"history", "-method", "post"}, "required data\n"},
      {UserCommand, {"user", "-method", "post"}, "required data\n"},
      {HistoriesCommand, {"histories"}, "required data\n"},
      {ServerEnvCommand, {"server-env"}, "required environment name\n"},
      {SystemSettingCommand, {"system-setting"}, "required section name\n"},
      {ServerTaskCommand, {"server-task", "-method", "delete"}, "required: -id\n"},
      {AuthCommand, {"auth", "-operation", "login"}, "required type, operation, data\n"},
  };
  for (const auto& c : cases) {
    auto ran = harness_.Run(c.make, c.args);
    EXPECT_EQ(ran.status, 2) << c.args[0];
    EXPECT_EQ(ran.out, c.line) << c.args[0];
    EXPECT_THAT(ran.err, StartsWith(c.args[0])) << c.args[0];
    EXPECT_THAT(ran.err, HasSubstr("\n  -")) << c.args[0];  // the flag listing
  }
  EXPECT_EQ(requests_, 0);
}

// A -data value that does not decode into the request: "invalid data" with
// the decoder's error, a usage error, no output.
TEST_F(CommandsTest, DataThatDoesNotDecode) {
  struct Case {
    base::program::Command (*make)(const Env&);
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {MemberCommand, {"member", "-method", "post", "-data", "{"}},
      {UserCommand, {"user", "-data", "[1]"}},
      {SchedulesCommand, {"schedules", "-data", "{\"limit\":\"x\"}"}},
      {AuthCommand, {"auth", "-operation", "login", "-data", "nope"}},
      {PasswordCommand, {"password", "-data", "{\"dn\":1}"}},
  };
  for (const auto& c : cases) {
    auto ran = harness_.Run(c.make, c.args);
    EXPECT_EQ(ran.status, 2) << c.args[0];
    EXPECT_EQ(ran.out, "") << c.args[0];
    EXPECT_EQ(ran.err, "") << c.args[0];
    EXPECT_THAT(ran.log, HasSubstr("level=ERROR msg=\"invalid data\" err=")) << c.args[0] << ": " << ran.log;
  }
}

// A command prints its result, indented and followed by an empty line, on
// the output stream it is handed.
TEST_F(CommandsTest, PrintsOnTheStreamItIsHanded) {
  auto ran = harness_.Run(VersionCommand, {"version"});
  EXPECT_EQ(ran.status, 0) << ran.log;
  EXPECT_EQ(ran.out,
            "{\n"
            "  \"morvaVersion\": \"1.2.3\",\n"
            "  \"serverVersion\": \"4.5\",\n"
            "  \"idFederationClientVersion\": \"\",\n"
            "  \"mongoDBVersion\": \"7.0\",\n"
            "  \"rabbitMQVersion\": \"3.13\"\n"
            "}\n\n");
  EXPECT_EQ(ran.err, "");

  ran = harness_.Run(ServerEnvCommand, {"server-env", "-name", "status"});
  EXPECT_EQ(ran.status, 0) << ran.log;
  EXPECT_EQ(ran.out, "{\n  \"startedAt\": \"0001-01-01T00:00:00Z\"\n}\n\n");
  EXPECT_EQ(requests_, 1);
}

}  // namespace
}  // namespace client::cmd::cli
