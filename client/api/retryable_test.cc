/*
 * Drives the retrying client against local servers and checks what it sends, how long it waits,
 * what it logs and how it ends. With the fixture, a test fills the script, builds a client and
 * then sends; the server's handler takes answers from the script and records bodies, while a
 * replaced sleep records the waits. Cancellation puts the real sleep back, and broken bodies come
 * from a raw socket server. The final tests call FinalError and Backoff directly on hand-made
 * responses.
 */
#include "client/api/retryable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/gotext/strconv.h"
#include "base/http/multipart.h"
#include "base/http/testing.h"
#include "tests/support/temp_dir.h"

namespace client::api {
namespace {

using base::http::Request;
using base::http::Response;
using base::http::testing::TestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct Answer {
  int status;
  std::string body;
  // Sent as the Retry-After header; when empty, the header is left out.
  std::string retry_after;
};

// A server that plays a scripted sequence of answers (the last one repeats)
// and a client whose waits are recorded instead of slept.
class RetryTest : public ::testing::Test {
 protected:
  // The handlers are registered before the server starts, but the script is read only when a
  // request arrives. A test must fill it before sending, since back() on an empty deque is
  // undefined.
  void SetUp() override {
    // The client logs its retries at Debug, so a higher level would hide them from Lines().
    level_.Set(base::log::Level::kDebug);
    auto play = [this](const httplib::Request& r, httplib::Response& w) {
      // Handlers run on the server's own threads, so the recorded state is locked.
      std::lock_guard lock(mu_);
      std::string seen = r.body;
      // The server library keeps multipart parts apart from the body; they are flattened to text
      // such as "operation=create;" so that one list can hold both kinds.
      for (const auto& [name, f] : r.files) seen += name + "=" + f.content + ";";
      bodies_.push_back(seen);
      // Copied before the pop, which destroys the front element.
      Answer a = script_.size() > 1 ? script_.front() : script_.back();
      if (script_.size() > 1) script_.pop_front();
      w.status = a.status;
      if (!a.retry_after.empty()) w.set_header("Retry-After", a.retry_after);
      w.set_content(a.body, "application/json");
    };
    srv_->Get(".*", play);
    srv_->Post(".*", play);
    srv_.Start();
  }

  // Replaces the client of an earlier call, so a reference returned before is then dangling. Get()
  // needs one call of this first.
  RetryableClient& Client(RetryPolicy p = {}) {
    base::log::HandlerOptions o;
    o.add_source = false;
    o.level = &level_;
    o.sink = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    };
    base::http::Options ho;
    ho.proxy = base::http::ProxyConfig{};
    client_ = std::make_unique<RetryableClient>(ho, p, base::log::Logger(base::log::NewTextHandler(o)));
    client_->SetSleepForTesting([this](const base::Context& ctx, base::Duration d) -> base::Result<void> {
      waits_.push_back(d);
      // Returning the context's state keeps a cancelled request ending here, as it would in a real
      // wait.
      return ctx.Err();
    });
    return *client_;
  }

  base::Result<Response> Get(const std::string& path = "/x") {
    Request req;
    req.url = srv_.URL(path);
    return client_->Do(req);
  }

  // Picks the log lines whose message is exactly msg, by the quoted form the text handler writes.
  std::vector<std::string> Lines(std::string_view msg) {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.find("msg=\"" + std::string(msg) + "\"") != std::string::npos) out.push_back(l);
    }
    return out;
  }

  std::mutex mu_;
  std::deque<Answer> script_;
  std::vector<std::string> bodies_;
  std::vector<std::string> lines_;
  std::vector<base::Duration> waits_;
  // The log handler holds its address, so it is declared before client_ and outlives it.
  base::log::LevelVar level_;
  // Members are destroyed in reverse order: the server goes before the script and lists its
  // handler uses.
  TestServer srv_;
  std::unique_ptr<RetryableClient> client_;
};

// With the default policy, i runs from 0 to 4. The waits are 1s times 2^0 to 2^3, and at i = 4
// nothing remains, so the fifth failure ends the loop without a wait.
TEST_F(RetryTest, GivesUpAfterFiveAttemptsWithDoublingWaits) {
  script_ = {{500, R"({"message":"boom"})", ""}};
  Client();
  auto got = Get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "GET " + srv_.URL("/x") + " giving up after 5 attempt(s), got 500: boom");
  EXPECT_THAT(waits_, ElementsAre(1s, 2s, 4s, 8s));
  EXPECT_EQ(bodies_.size(), 5u);
  auto retrying = Lines("retrying request");
  ASSERT_EQ(retrying.size(), 4u);
  // "remaining" is retry_max - i, counted before the retry it announces: 4 - 0 here and 4 - 3 in
  // the last line.
  EXPECT_THAT(retrying[0], HasSubstr("request=\"GET " + srv_.URL("/x") + " (status: 500)\" timeout=1s remaining=4"));
  EXPECT_THAT(retrying[3], HasSubstr("timeout=8s remaining=1"));
  // Logged once ahead of the loop, not per attempt. A 500 is still an answer, so the transport
  // failure line below never appears.
  EXPECT_EQ(Lines("performing request").size(), 1u);
  EXPECT_TRUE(Lines("request failed").empty());
}

TEST_F(RetryTest, StatusSequences) {
  std::time_t later = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + 1h);
  std::tm tm{};
  // HTTP dates are in GMT; local time would shift the expected wait by the zone's offset.
  gmtime_r(&later, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  struct Case {
    std::string name;
    RetryPolicy policy;
    std::deque<Answer> script;
    int want_status;  // 0: an error is expected
    std::vector<base::Duration> want_waits;
  };
  // Retry-After goes past both limits: 2s stays under a minimum of 5s, and 120s over a maximum of
  // 30s. The unusable "-1" and "junk" fall back to doubling, giving 1s and 2s. From a minimum of
  // 10s the second wait would be 20s and is cut to 15s. With retry_max -3, nothing remains after
  // the first attempt.
  std::vector<Case> cases = {
      {"retry-after under the minimum", {5s, 30s, 4}, {{503, "", "2"}, {200, "ok", ""}}, 200, {2s}},
      {"retry-after over the maximum", {1s, 30s, 4}, {{429, "", "120"}, {200, "ok", ""}}, 200, {120s}},
      {"negative retry-after", {1s, 30s, 4}, {{503, "", "-1"}, {503, "", "junk"}, {200, "", ""}}, 200, {1s, 2s}},
      {"retry-after ignored on 500", {1s, 30s, 4}, {{500, "", "9"}, {200, "", ""}}, 200, {1s}},
      {"waits capped at the maximum", {10s, 15s, 4}, {{502, "", ""}, {502, "", ""}, {200, "", ""}}, 200, {10s, 15s}},
      {"501 is final", {1s, 30s, 4}, {{501, R"({"message":"no"})", ""}}, 501, {}},
      {"404 is final", {1s, 30s, 4}, {{404, "", ""}}, 404, {}},
      {"no retries", {1s, 30s, 0}, {{500, "{}", ""}}, 0, {}},
      {"negative retries", {1s, 30s, -3}, {{500, "{}", ""}}, 0, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    script_ = tc.script;
    // The cases share one fixture, so waits of the previous case must go.
    waits_.clear();
    Client(tc.policy);
    auto got = Get();
    if (tc.want_status == 0) {
      ASSERT_FALSE(got);
      // The text ends after the colon because the body "{}" has no message.
      EXPECT_EQ(got.error().Text(), "GET " + srv_.URL("/x") + " giving up after 1 attempt(s), got 500: ");
    } else {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(got->status, tc.want_status);
    }
    EXPECT_EQ(waits_, tc.want_waits);
  }
  // An HTTP date waits until that moment, uncapped.
  script_ = {{503, "", date}, {200, "", ""}};
  waits_.clear();
  Client();
  ASSERT_TRUE(Get());
  ASSERT_EQ(waits_.size(), 1u);
  // The date has whole seconds and some time passes before it is used, so the wait falls a little
  // short of an hour. The lower bound leaves room for a slow run and is still far above the 30s
  // maximum.
  EXPECT_GT(waits_[0], 3500s);
  EXPECT_LE(waits_[0], 3600s);
}

// A body that could be read only once would arrive empty on the second and third attempts.
TEST_F(RetryTest, SendsAFreshBodyEachAttempt) {
  script_ = {{500, "", ""}, {500, "", ""}, {201, "done", ""}};
  Client();
  Request req;
  req.method = "POST";
  req.url = srv_.URL("/p/user");
  req.body = base::http::BytesBody(R"({"dn":"x"})");
  // Must equal the byte count of the body above, {"dn":"x"}.
  req.content_length = 10;
  auto got = client_->Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, "done");
  EXPECT_THAT(bodies_, ElementsAre(R"({"dn":"x"})", R"({"dn":"x"})", R"({"dn":"x"})"));
}

TEST_F(RetryTest, StreamsAMultipartFormPerAttempt) {
  script_ = {{503, "", "0"}, {200, "", ""}};
  Client();
  std::atomic<int> runs{0};
  // Chosen once, because the header and every attempt's body must carry the same boundary.
  std::string boundary = base::http::RandomBoundary();
  Request req;
  req.method = "POST";
  req.url = srv_.URL("/upload");
  req.headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
  req.body = base::http::MultipartStreamBody(boundary, [&](base::http::MultipartWriter& w) -> base::Result<void> {
    ++runs;
    return w.WriteField("operation", "create");
  });
  auto got = client_->Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(runs, 2);
  EXPECT_THAT(bodies_, ElementsAre("operation=create;", "operation=create;"));
  // A Retry-After of "0" counts as a value: the wait is 0s, not the minimum of 1s.
  EXPECT_THAT(waits_, ElementsAre(0s));
}

TEST_F(RetryTest, RefusedConnectionsAreRetriedAndLogged) {
  const int port = base::http::testing::ClosedPort();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/p";
  std::string cause =
      "Get \"" + url + "\": dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused";
  // Every attempt logs its own failure, so 4 retries give five lines and 0 retries give one.
  for (int retry_max : {4, 0}) {
    lines_.clear();
    Client({1s, 30s, retry_max});
    Request req;
    req.url = url;
    auto got = client_->Do(req);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), "no response, unexpected error: " + cause);
    auto failed = Lines("request failed");
    ASSERT_EQ(failed.size(), static_cast<size_t>(retry_max + 1));
    // The cause contains quotes, so the handler escapes it. Quote() brings its own opening quote,
    // which substr(1) drops because the literal already has one.
    EXPECT_THAT(failed[0], HasSubstr("level=ERROR msg=\"request failed\" error=\"" + base::Quote(cause).substr(1)));
    EXPECT_THAT(failed[0], HasSubstr("method=GET url=" + url));
  }
  // Holds only lines of the last pass, the one with retry_max 0.
  auto retrying = Lines("retrying request");
  EXPECT_TRUE(retrying.empty());
}

TEST_F(RetryTest, RedirectLoopsAndBadCertificatesAreNotRetried) {
  // Answers ahead of the routes, so the script is not used and every path leads to /loop again.
  srv_->set_pre_routing_handler([](const httplib::Request&, httplib::Response& w) {
    w.status = 302;
    w.set_header("Location", "/loop");
    return httplib::Server::HandlerResponse::Handled;
  });
  Client();
  auto loop = Get("/start");
  ASSERT_FALSE(loop);
  // The redirect failure carries the last answer, so the error can name its URL and status
  // although the request itself failed.
  EXPECT_EQ(
      loop.error().Text(),
      "GET " + srv_.URL("/loop") + " giving up after 1 attempt(s), got 302: Get \"/loop\": stopped after 10 redirects");
  EXPECT_TRUE(waits_.empty());

  support::TempDir tmp("retry-tls");
  const std::string dir = tmp.Path().string();
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                    "/cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
  // Makes a self-signed certificate for the loopback address: the name matches, and only the
  // unknown issuer can fail verification.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TestServer tls(dir + "/cert.pem", dir + "/key.pem");
  tls.Start();
  lines_.clear();
  Request req;
  req.url = tls.URL("/");
  auto bad = client_->Do(req);
  ASSERT_FALSE(bad);
  // The handshake fails before any answer exists, hence "no response" in place of a status.
  EXPECT_EQ(bad.error().Text(), "no response, unexpected error: Get \"" + req.url +
                                    "\": tls: failed to verify certificate: x509: certificate signed by unknown "
                                    "authority");
  EXPECT_EQ(Lines("request failed").size(), 1u);
  EXPECT_TRUE(waits_.empty());
  std::filesystem::remove_all(dir);
}

TEST_F(RetryTest, CancellationEndsWaitsAndSlowAnswers) {
  script_ = {{500, "", ""}};
  // With a first wait of an hour, the test can end soon only if cancelling interrupts the wait.
  Client({1h, 2h, 4});
  client_->SetSleepForTesting([](const base::Context& ctx, base::Duration d) { return ctx.Sleep(d); });
  Request req;
  req.url = srv_.URL("/x");
  req.ctx = base::Context::WithCancel(base::Context::Background());
  std::thread cancel([ctx = req.ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto waiting = client_->Do(req);
  // Joined before the assertions, because an early return with a joinable thread would terminate
  // the process.
  cancel.join();
  ASSERT_FALSE(waiting);
  // A wait that is cut short returns the context's error as it is, without the text about giving
  // up.
  EXPECT_EQ(waiting.error().Text(), "context canceled");
  EXPECT_TRUE(waiting.error().Is(base::kErrCanceled));

  // A server of its own, set up before it starts (a running server's
  // handlers are not to be changed) and stopped before `release` goes.
  std::atomic<bool> release{false};
  TestServer slow_srv;
  slow_srv->Get(".*", [&](const httplib::Request&, httplib::Response&) {
    // Bounded at 1000 times 10ms, about ten seconds, in case release is never set.
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
  });
  slow_srv.Start();
  req.url = slow_srv.URL("/x");
  // The earlier context is already cancelled and would end the request at once.
  req.ctx = base::Context::WithCancel(base::Context::Background());
  std::thread cancel2([ctx = req.ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto slow = client_->Do(req);
  cancel2.join();
  // Set before the assertions, so that a failing one does not leave the handler looping while the
  // server stops.
  release = true;
  ASSERT_FALSE(slow);
  // Cancelled during the attempt, not during a wait, the failure goes through FinalError and gains
  // its prefix.
  EXPECT_EQ(slow.error().Text(), "no response, unexpected error: context canceled");
  EXPECT_TRUE(slow.error().Is(base::kErrCanceled));
}

// An answer whose body breaks off is judged by its status; the caller gets
// the broken body as the failure, or the answer when it asked for partial
// bodies.
TEST_F(RetryTest, ABrokenBodyIsJudgedByItsStatus) {
  // Changed by the test while the server's thread reads it.
  std::atomic<int> status = 200;
  std::atomic<int> served = 0;
  base::http::testing::RawServer cut([&](int fd) {
    ++served;
    base::http::testing::RawServer::ReadHead(fd);
    // Announces 10 bytes but sends 6, so the body ends early.
    base::http::testing::RawServer::WriteAll(
        fd, "HTTP/1.1 " + std::to_string(status.load()) + " X\r\nContent-Length: 10\r\n\r\n{\"mess");
  });
  Client();
  Request req;
  req.url = "http://127.0.0.1:" + std::to_string(cut.Port()) + "/";
  auto failed = client_->Do(req);
  ASSERT_FALSE(failed);
  // A 200 is not retried even with a broken body, so the body's own error comes back after one
  // attempt.
  EXPECT_EQ(failed.error().Text(), "unexpected EOF");
  ASSERT_NE(base::http::BodyErrorOf(failed.error()), nullptr);
  EXPECT_EQ(served, 1);

  // The same answer now counts as a success, with the break noted in body_error.
  req.partial_body = true;
  auto partial = client_->Do(req);
  ASSERT_TRUE(partial) << partial.error().Text();
  EXPECT_EQ(partial->body, "{\"mess");
  ASSERT_TRUE(partial->body_error);

  status = 503;
  served = 0;
  // Asking for partial bodies does not save a 503: it is retried as usual, and the break appears
  // in the final error.
  auto gave_up = client_->Do(req);
  ASSERT_FALSE(gave_up);
  EXPECT_EQ(gave_up.error().Text(),
            "GET " + req.url + " giving up after 5 attempt(s), got 503: failed to read body: unexpected EOF");
  EXPECT_EQ(served, 5);
}

TEST(FinalErrorTest, DescribesTheLastAnswer) {
  struct Case {
    std::string body;
    std::optional<std::string> body_error;
    std::string want;
  };
  // The password in the URL, "secret" below, must come out masked.
  const std::string head = "GET http://u:xxxxx@h:1/p giving up after 3 attempt(s), got 503";
  // A message that is not a string is shown as JSON, and a missing one as nothing; "null" decodes
  // to an empty map. In the last case the read error wins over the JSON error that the cut body
  // would also cause.
  std::vector<Case> cases = {
      {R"({"message":"busy"})", {}, head + ": busy"},
      {R"({"message":{"code":5}})", {}, head + R"(: {"code":5})"},
      {R"({"other":1})", {}, head + ": "},
      {"null", {}, head + ": "},
      {"<html>", {}, head + ": failed to unmarshal body: invalid character '<' looking for beginning of value"},
      {"", {}, head + ": failed to unmarshal body: unexpected end of JSON input"},
      {"[1]",
       {},
       head + ": failed to unmarshal body: json: cannot unmarshal array into Go value of type "
              "map[string]interface {}"},
      {"{\"mess", "unexpected EOF", head + ": failed to read body: unexpected EOF"},
  };
  for (const auto& tc : cases) {
    Response r;
    r.status = 503;
    r.method = "GET";
    r.url = "http://u:secret@h:1/p";
    r.body = tc.body;
    if (tc.body_error) r.body_error = base::Error(*tc.body_error);
    EXPECT_EQ(FinalError(&r, std::nullopt, 3).Text(), tc.want) << tc.body;
  }
  Response r;
  r.status = 200;
  r.method = "GET";
  r.url = "http://h/";
  // A given error takes precedence over the body, which is empty here and would otherwise fail to
  // decode.
  EXPECT_EQ(FinalError(&r, base::kErrCanceled, 1).Text(),
            "GET http://h/ giving up after 1 attempt(s), got 200: context canceled");
  EXPECT_EQ(FinalError(nullptr, base::Error("EOF"), 5).Text(), "no response, unexpected error: EOF");
}

TEST(BackoffTest, DoublesUpToTheMaximumWithoutOverflow) {
  EXPECT_EQ(Backoff(1s, 30s, 0, nullptr), 1s);
  EXPECT_EQ(Backoff(1s, 30s, 3, nullptr), 8s);
  // 2^5 gives 32s, just over the maximum.
  EXPECT_EQ(Backoff(1s, 30s, 5, nullptr), 30s);
  // 2^40 seconds is about 1.1e21 nanoseconds, beyond the 64-bit limit of about 9.2e18, so the
  // range check must catch it before the conversion. The 200-year maximum, about 6.3e18, still
  // fits.
  EXPECT_EQ(Backoff(1s, 24h * 365 * 200, 40, nullptr), 24h * 365 * 200);
  EXPECT_EQ(Backoff(1s, base::Duration::max(), 70, nullptr), base::Duration::max());
  Response r;
  r.status = 429;
  r.headers.Set("Retry-After", "99999999999999999");
  // So many seconds overflow a nanosecond count, so the longest duration is used; the 30s maximum
  // does not apply to Retry-After.
  EXPECT_EQ(Backoff(1s, 30s, 0, &r), base::Duration::max());
}

}  // namespace
}  // namespace client::api
