/*
 * Drives the reporting handler against a local HTTP server and compares what was written with what
 * was reported. Each record goes through Log to the handler, which writes a line into lines_ and,
 * for errors, posts a history that the server stores in reports_. The post is finished when Log
 * returns, so the tests can look at both vectors at once. Setting status_ before logging makes the
 * server refuse.
 */
#include "client/log/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "base/http/testing.h"
#include "client/api/auth_provider.h"
#include "client/api/report_guard.h"
#include "server/config/secret.h"

namespace client::log {
namespace {

using base::http::testing::TestServer;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// A reporting handler whose lines are captured and whose reports go to a
// local server that records them (or refuses them).
class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs on a server thread while the test's thread waits for the reply, hence the mutex shared
    // with the sink. status_ is read per request, so a test may change it after SetUp.
    server_->Post("/p/history", [this](const httplib::Request& r, httplib::Response& w) {
      std::lock_guard lock(mu_);
      reports_.push_back(Json::parse(r.body));
      w.status = status_;
      w.set_content(R"({"message":"refused"})", "application/json");
    });
    server_.Start();
    config::Client cfg;
    cfg.Scheme = "http";
    cfg.Host = "127.0.0.1";
    // The port is asked for after Start, so the client can only be configured from here on.
    cfg.Port = server_.Port();
    client_ = api::NewClient(std::make_shared<api::NullAuthProvider>(), cfg);
    base::log::HandlerOptions opts;
    opts.sink = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    };
    // The handler keeps a bare pointer to the client. client_ is declared before handler_ and is
    // therefore destroyed after it.
    handler_ = std::make_shared<Handler>(base::log::NewTextHandler(opts), client_.get(), "ClientFailed");
  }

  // Uses a logger of its own, leaving the process default untouched.
  void Log(base::log::Level level, std::string msg, std::vector<base::log::Attr> attrs) {
    base::log::Logger(handler_).Log(level, msg, std::move(attrs));
  }

  TestServer server_;
  std::unique_ptr<api::Client> client_;
  std::shared_ptr<Handler> handler_;
  std::mutex mu_;
  int status_ = 201;
  std::vector<Json> reports_;
  std::vector<std::string> lines_;
};

TEST_F(HandlerTest, OnlyErrorRecordsAreReported) {
  Log(base::log::Level::kInfo, "success", {});
  // Warn is the level just under the threshold: written, not reported.
  Log(base::log::Level::kWarn, "careful", {});
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(lines_.size(), 2u);

  Log(base::log::Level::kError, "failed to get ping", {});
  ASSERT_EQ(reports_.size(), 1u);
  // Without any identifier text, detail is an empty object and has no "ids" member.
  EXPECT_EQ(reports_[0], Json({{"type", "IDFederation"},
                               {"result", "Failed"},
                               {"failedType", "ClientFailed"},
                               {"message", "failed to get ping"},
                               {"detail", Json::object()}}));
}

TEST_F(HandlerTest, AttributesBecomeDetailAndIdentifiers) {
  Log(base::log::Level::kError, "failed to get entry",
      {{"type", "user"},
       {"dn", "uid=a,dc=example"},
       {"err", base::Error("boom")},
       {"count", 3},
       {"ratio", 0.5},
       {"ok", true},
       {"wait", base::Duration(std::chrono::seconds(3))},
       {"password", server::config::Secret("hunter2")},
       {"id", 7},  // not a text: plain detail
       {"count", 4}});
  ASSERT_EQ(reports_.size(), 1u);
  // The second "count" overwrites the first, so 4 remains. A duration becomes nanoseconds: 3 s
  // gives 3000000000. Only texts fill identifiers, so the number 7 stays in detail while ids.id is
  // "". One filled identifier is enough to send all six, the rest empty.
  EXPECT_EQ(reports_[0]["detail"], Json({{"err", "boom"},
                                         {"count", 4},
                                         {"ratio", 0.5},
                                         {"ok", true},
                                         {"wait", 3000000000},
                                         {"password", "***"},
                                         {"id", 7},
                                         {"ids",
                                          {{"type", "user"},
                                           {"id", ""},
                                           {"dn", "uid=a,dc=example"},
                                           {"entryUUID", ""},
                                           {"primaryID", ""},
                                           {"uniqueID", ""}}}}));
}

TEST_F(HandlerTest, AFailedReportAddsOneLineAndIsNotReportedAgain) {
  status_ = 400;
  Log(base::log::Level::kError, "failed to get ping", {{"err", base::Error("x")}});
  // One request also shows that a 400 is not tried again.
  EXPECT_EQ(reports_.size(), 1u);
  // The first line is the record itself, written before the report is sent; the second goes
  // straight to the inner handler, so it cannot start another report.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_THAT(lines_[1], HasSubstr("level=ERROR"));
  EXPECT_THAT(lines_[1], HasSubstr("msg=\"failed to create the error log history: failed to request: got 400 error: "
                                   "refused\"\n"));
}

TEST_F(HandlerTest, RecordsRaisedWhileReportingAreNotReported) {
  // Stands in for a report already under way on this thread; Handle tests for it after writing the
  // line.
  api::ReportGuard busy;
  Log(base::log::Level::kError, "failed to refresh", {});
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(lines_.size(), 1u);
}

}  // namespace
}  // namespace client::log
