// The request layer seen from outside: answers, retries, error chains,
// failure reports and cancellation, through the version and ping commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/cli_fixture.h"

namespace tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// Matches may overlap, since the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(CliTest, VersionPrintsTheIndentedAnswer) {
  auto r = Cli({"version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Json got = Json::parse(r.out);
  EXPECT_TRUE(got.contains("morvaVersion"));
  // Raw text is compared here because parsing would hide the indentation and the blank line after
  // the closing brace.
  EXPECT_THAT(r.out, ::testing::StartsWith("{\n  \"morvaVersion\": "));
  EXPECT_THAT(r.out, ::testing::EndsWith("\"\n}\n\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("success")));
  auto reqs = RequestsTo("/status/version");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["method"], "GET");
  EXPECT_EQ(reqs[0]["headers"]["Authorization"], "");
  EXPECT_EQ(reqs[0]["headers"]["Content-Type"], "application/json");
}

TEST_F(CliTest, ErrorAnswerIsAClientErrorAndIsReported) {
  // In these brace lists a list of string-keyed pairs becomes an object, and Json::array keeps the
  // outer level an array of fault rules.
  sandbox_->SetFaults(Json::array(
      {{{"path", "/status/version"}, {"answers", {{{"status", 404}, {"body", {{"message", "x <&> y"}}}}}}}}));
  auto r = Cli({"version"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get version\" err=\"failed to request: got 404 error: x <&> y\"\n"));
  EXPECT_EQ(RequestsTo("/status/version").size(), 1u);  // not retried

  // The failed command also posts a history record to the server, whose detail holds the same err
  // text as the log line.
  auto histories = sandbox_->Histories();
  ASSERT_EQ(histories.size(), 1u);
  EXPECT_EQ(histories[0]["type"], "IDFederation");
  EXPECT_EQ(histories[0]["result"], "Failed");
  EXPECT_EQ(histories[0]["failedType"], "ClientFailed");
  EXPECT_EQ(histories[0]["message"], "failed to get version");
  EXPECT_EQ(histories[0]["detail"], Json({{"err", "failed to request: got 404 error: x <&> y"}}));
  // The request body escapes <, > and & like every JSON request body.
  auto posted = RequestsTo("/p/history");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_THAT(posted[0]["body"].get<std::string>(), HasSubstr("x \\u003c\\u0026\\u003e y"));
}

TEST_F(CliTest, RetriesServerErrorsThenGivesUp) {
  // With times 0 the fault does not run out, so the first attempt and the four retries all get the
  // 500.
  sandbox_->SetFaults(Json::array({{{"path", "/status/version"},
                                    {"answers", {{{"status", 500}, {"body", {{"message", "boom"}}}, {"times", 0}}}}}}));
  auto r = Cli({"version"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(RequestsTo("/status/version").size(), 5u);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to request: failed to call do: GET " + sandbox_->Url() +
                               "/status/version giving up after 5 attempt(s), got 500: boom\"\n"));
}

TEST_F(CliTest, NotImplementedIsNotRetried) {
  // A 500 is retried but a 501 is final, even with a fault that would answer again. The body is
  // not JSON, so its decoding failure is logged by itself and the message after "got 501 error: "
  // stays empty.
  sandbox_->SetFaults(Json::array(
      {{{"path", "/status/version"}, {"answers", {{{"status", 501}, {"body", "not json"}, {"times", 0}}}}}}));
  auto r = Cli({"version"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(RequestsTo("/status/version").size(), 1u);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to unmarshal error body\""));
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to request: got 501 error: \"\n"));
}

TEST_F(CliTest, UndecodableAnswersEndWithTheDecoderError) {
  struct Case {
    std::string body;
    std::string err;
  };
  // A body cut short and an empty one give the same error, while a wrong first character is named.
  const Case cases[] = {
      {"<html>", "failed to unmarshal response body: invalid character '<' looking for beginning of value"},
      {"{\"morvaVersion\":", "failed to unmarshal response body: unexpected end of JSON input"},
      {"", "failed to unmarshal response body: unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    sandbox_->SetFaults(
        Json::array({{{"path", "/status/version"}, {"answers", {{{"status", 200}, {"body", c.body}}}}}}));
    auto r = Cli({"version"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("err=\"" + c.err + "\"\n")) << c.body;
  }
}

TEST_F(CliTest, DroppedConnectionsAreRetried) {
  // Two connections are dropped and the third attempt gets the real answer, so the command
  // succeeds with two logged failures.
  sandbox_->SetFaults(Json::array({{{"path", "/status/version"}, {"answers", {{{"drop", true}, {"times", 2}}}}}}));
  auto r = Cli({"version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Count(r.err, "msg=\"request failed\""), 2);
}

// No sandbox is used here: nothing is expected to listen on port 1, and a retry maximum of 0
// leaves a single attempt.
TEST(CliNoServerTest, RefusedConnectionWithOneAttempt) {
  auto r =
      support::Run("morva-cli", {"version"}, {{"API_HOST", "127.0.0.1"}, {"API_PORT", "1"}, {"CLIENT_RETRY_MAX", "0"}});
  EXPECT_EQ(r.exit_code, 1);
  // One failed attempt for the command and one for its report.
  EXPECT_EQ(Count(r.err, "msg=\"request failed\""), 2);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get version\" err=\"failed to request: failed to call do: no "
                               "response, unexpected error: Get \\\"http://127.0.0.1:1/status/version\\\": dial "
                               "tcp 127.0.0.1:1: connect: connection refused\"\n"));
  // A report that cannot be sent is logged but not reported in turn, or the count above would pass
  // two.
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to create the error log history: failed to request: failed to call "
                               "do: no response, unexpected error: Post"));
}

TEST_F(CliTest, JsonLinesAfterTheSwitch) {
  // Flags take effect in the order given. -verbose logs its line while the text format is still
  // on, so lines[0] is text and JSON parsing starts at lines[1].
  auto r = Cli({"-verbose", "-jsonl", "version"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(r.err.substr(start, end - start));
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_THAT(lines[0], HasSubstr("level=DEBUG"));
  EXPECT_THAT(lines[0], HasSubstr("msg=\"set verbose mode if debug log output\""));
  for (size_t i = 1; i < lines.size(); ++i) {
    Json line = Json::parse(lines[i]);
    EXPECT_TRUE(line.contains("time") && line.contains("source") && line.contains("msg")) << lines[i];
  }
  EXPECT_THAT(r.err, HasSubstr("\"msg\":\"use authProvider\",\"type\":\"null-auth\"}"));
}

TEST_F(CliTest, InterruptDuringARetryWaitEndsAtOnce) {
  // Retry-After asks for 60 seconds while the process may run for 30, so an ending without a
  // timeout shows that the signal cut the wait short.
  sandbox_->SetFaults(
      Json::array({{{"path", "/status/version"},
                    {"answers", {{{"status", 503}, {"headers", {{"Retry-After", "60"}}}, {"times", 0}}}}}}));
  Env env = env_;
  auto p = support::RunningProcess::Start("morva-cli", {"version"}, env, "", std::chrono::seconds(30));
  // Wait for the first attempt, then interrupt the minute-long wait.
  for (int i = 0; i < 750 && RequestsTo("/status/version").empty(); ++i) {
    // 750 pauses of 20 ms give the process about 15 seconds to send its first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The request can be on record before the client has read the answer; the pause lets it reach
  // the retry wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  p->Signal(SIGINT);
  auto r = p->Wait();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to request: failed to call do: context canceled\"\n"));
  // Reports use their own context: the history is still sent.
  EXPECT_EQ(sandbox_->Histories().size(), 1u);
}

}  // namespace
}  // namespace tests
