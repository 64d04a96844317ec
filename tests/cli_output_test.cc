// morva-cli's output where it cannot arrive (a full device, a closed
// descriptor, a reader gone), and the token lines a shell evaluates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/cli_fixture.h"
#include "tests/support/streams.h"
#include "tests/support/temp_dir.h"

namespace tests {
namespace {

using support::Stream;
using ::testing::HasSubstr;
using Json = nlohmann::json;

const char kPassword[] = "pw-Output-3";

class CliOutputTest : public CliTest {
 protected:
  support::SandboxOptions Options() override {
    support::SandboxOptions o;
    o.args = {"--auth", "none"};
    o.env = {{"SANDBOX_ACCOUNTS", std::string("admin:") + kPassword}};
    return o;
  }
  Env Account() {
    Env env = env_;
    env["API_ACCOUNT_AUTH_USER"] = "admin";
    env["API_ACCOUNT_AUTH_PASSWORD"] = kPassword;
    return env;
  }
  RunResult CliWith(std::vector<std::string> args, Env env, Stream out, Stream err) {
    return support::RunWithStreams("morva-cli", std::move(args), std::move(env), out, err);
  }
  // The messages of the history records the run reported.
  std::vector<std::string> Reported() {
    std::vector<std::string> out;
    for (auto& h : sandbox_->Histories()) out.push_back(h["message"]);
    return out;
  }
};

TEST_F(CliOutputTest, LostOutputFailsTheRun) {
  struct Case {
    std::vector<std::string> args;
    bool login;
  };
  const Case cases[] = {
      {{"version"}, false},  {{"token"}, true},          {{"ping"}, false},          {{"help"}, false},
      {{"commands"}, false}, {{"help", "token"}, false}, {{"flags", "ping"}, false},
  };
  for (const auto& c : cases) {
    for (const auto& [target, text] : support::HostileStreams()) {
      SCOPED_TRACE(::testing::PrintToString(c.args) + " " + text);
      sandbox_->Reset();
      auto r = CliWith(c.args, c.login ? Account() : env_, target, Stream::kCollected);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_THAT(r.err, HasSubstr(" level=ERROR source=client/cmd/cli/main.cc:"));
      EXPECT_THAT(r.err, HasSubstr(" msg=\"write /dev/stdout: " + text + "\"\n"));
      // Like every Error record after start-up, it is reported.
      EXPECT_THAT(Reported(), ::testing::ElementsAre("write /dev/stdout: " + text));
    }
  }
}

TEST_F(CliOutputTest, LostRecordsOnStandardErrorFailTheRun) {
  // The top-level flag listing is the result of `flags`, on standard error;
  // the report of its loss reaches the server only.
  for (const auto& [target, text] : support::HostileStreams()) {
    sandbox_->Reset();
    auto r = CliWith({"flags"}, env_, Stream::kCollected, target);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(Reported(), ::testing::ElementsAre("write /dev/stderr: " + text));
  }
  // Log lines are no result: a run whose log cannot be written still
  // succeeds with its output.
  for (const auto& [target, text] : support::HostileStreams()) {
    auto r = CliWith({"-verbose", "version"}, env_, Stream::kCollected, target);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Json::parse(r.out).contains("morvaVersion")) << r.out;
  }
}

TEST_F(CliOutputTest, ABrokenPipeEndsTheRunBySigpipe) {
  // `morva-cli users | head -1`: with SIGPIPE at its default action, a
  // reader gone from standard output or error ends the run by the signal,
  // for a result and for a log line alike, and nothing is reported.
  struct Case {
    std::vector<std::string> args;
    Stream out, err;
  };
  const Case cases[] = {
      {{"version"}, Stream::kBrokenPipe, Stream::kCollected},
      {{"flags"}, Stream::kCollected, Stream::kBrokenPipe},
      {{"-verbose", "version"}, Stream::kCollected, Stream::kBrokenPipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    sandbox_->Reset();
    auto r = CliWith(c.args, env_, c.out, c.err);
    EXPECT_EQ(r.exit_code, 128 + SIGPIPE);
    EXPECT_THAT(Reported(), ::testing::IsEmpty());
  }
}

TEST_F(CliOutputTest, AFailureThatIsReportedKeepsItsStatus) {
  // A usage error stays one, however its lines fare.
  auto r = CliWith({"user"}, env_, Stream::kFull, Stream::kCollected);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, HasSubstr("\nuser -method get -data"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("write /dev/stdout")));
  // A failed request is reported once, as itself.
  sandbox_->SetFaults(
      Json::array({{{"path", "/status/version"}, {"answers", {{{"status", 404}, {"body", {{"message", "gone"}}}}}}}}));
  r = CliWith({"version"}, env_, Stream::kClosed, Stream::kCollected);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(Reported(), ::testing::ElementsAre("failed to get version"));
}

TEST_F(CliOutputTest, WithStandardOutputClosedNothingElseTakesItsPlace) {
  // A command that prints after its requests: its connection to the server
  // must not become standard output.
  auto r = CliWith({"ping"}, env_, Stream::kClosed, Stream::kCollected);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=success"));
  EXPECT_THAT(r.err, HasSubstr("msg=\"write /dev/stdout: bad file descriptor\""));
  for (auto& req : sandbox_->Requests()) EXPECT_EQ(req.dump().find("pong"), std::string::npos) << req.dump();
  // Nor with standard error closed: the log lines go nowhere, and the run
  // and its report are whole.
  sandbox_->Reset();
  sandbox_->SetFaults(
      Json::array({{{"path", "/status/version"}, {"answers", {{{"status", 404}, {"body", {{"message", "gone"}}}}}}}}));
  r = CliWith({"version"}, env_, Stream::kCollected, Stream::kClosed);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(Reported(), ::testing::ElementsAre("failed to get version"));
}

// A shell evaluates the token lines: what the server put in a token is a
// value, never code.
TEST_F(CliOutputTest, TokenLinesAreSafeForEval) {
  ::support::TempDir dir;
  const std::string marker = dir.Path("pwned");
  const std::string touch = "touch " + marker;
  const std::vector<std::string> hostile = {
      "x$(" + touch + ")",
      "x`" + touch + "`",
      "x;" + touch,
      "x|" + touch,
      "x&&" + touch,
      "x&" + touch,
      "x\n" + touch,
      "x\r" + touch,
      "x'$(" + touch + ")'",
      "x'; " + touch + "; '",
      "x\"$(" + touch + ")\"",
      "x\\$(" + touch + ")",
      "x>" + marker,
      "x >" + marker,
      "x<" + marker,
      "x " + touch,
      "x\t" + touch,
      "$HOME",
      "${PATH}",
      "$((1+1))",
      "*",
      "?",
      "[ab]",
      "{a,b}",
      "#x",
      "~",
      "~+",
      "~root",
      "x!y",
      "(x)",
      "x%y^z",
      "'",
      "''",
      "\\",
      "caf\xc3\xa9",
      "x\x1b[2Jy",
      "",
  };
  for (const std::string shell : {"/bin/sh", "/bin/bash"}) {
    for (const std::string& token : hostile) {
      SCOPED_TRACE(shell + " " + ::testing::PrintToString(token));
      sandbox_->SetFaults(Json::array(
          {{{"method", "POST"},
            {"path", "/auth/account/login"},
            {"answers", {{{"status", 200}, {"body", {{"accessToken", token}, {"refreshToken", "r" + token}}}}}}},
           {{"method", "POST"},
            {"path", "/auth/account/refresh"},
            {"answers", {{{"status", 200}, {"body", {{"accessToken", "fresh"}}}}}}}}));
      auto r = support::Run(
          shell,
          {"-c", "eval \"$(\"$0\" token)\" && printf '%s\\001%s' \"$AT\" \"$RT\"", support::BinPath("morva-cli")},
          Account());
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, token + "\x01r" + token);
      EXPECT_FALSE(std::filesystem::exists(marker));
    }
  }
  // Real tokens stay as they are, unquoted.
  const std::string real = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhZG1pbiJ9.c2ln-_~+/=";
  sandbox_->SetFaults(
      Json::array({{{"method", "POST"},
                    {"path", "/auth/account/login"},
                    {"answers", {{{"status", 200}, {"body", {{"accessToken", real}, {"refreshToken", "R-1"}}}}}}},
                   {{"method", "POST"},
                    {"path", "/auth/account/refresh"},
                    {"answers", {{{"status", 200}, {"body", {{"accessToken", "fresh"}}}}}}}}));
  auto r = support::Run("morva-cli", {"token"}, Account());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "export AT=" + real + "\nexport RT=R-1\n");
}

}  // namespace
}  // namespace tests
