// morva-cli against servers that misbehave: ones that never accept, never
// answer, answer forever, lie about their length or redirect elsewhere, and
// a stop signal in every phase of a run. Whatever the server does, the run
// ends: by itself with status 1, or within a few seconds of the signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/hostile.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace tests {
namespace {

using support::Env;
using support::HoldSilently;
using support::RawServer;
using support::RunningProcess;
using support::Stage;
using ::testing::HasSubstr;
using ::testing::Not;

// The sockets of this machine waiting for a connection to 127.0.0.1:port to
// be accepted (SYN_SENT).
size_t Connecting(int port) {
  size_t n = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = remote.rfind(':');
      if (state == "02" && colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port) {
        ++n;
      }
    }
  }
  return n;
}

// Waits until one more socket than `before` connects to port: the command
// is then past its start-up, in its request.
bool ConnectingMore(int port, size_t before) {
  for (int i = 0; i < 1000; ++i) {
    if (Connecting(port) > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The limit every run here must end within; the runs themselves need at
// most the failure report's bound (5 s) or the stop grace (10 s).
constexpr std::chrono::seconds kLimit{30};

Env ClientEnv(int port) {
  return {{"API_SCHEME", "http"},
          {"API_HOST", "127.0.0.1"},
          {"API_PORT", std::to_string(port)},
          {"CLIENT_RETRY_WAIT_MIN", "1ms"},
          {"CLIENT_RETRY_WAIT_MAX", "4ms"}};
}

// Answers the failure report at once, and everything else with `other`.
Stage::Answer ReportsAccepted(std::function<void(int fd)> other) {
  return [other = std::move(other)](const std::string& line, int fd) {
    if (line.starts_with("POST /p/history ")) return Stage::Reply(fd, 201, "{}");
    other(fd);
  };
}

std::unique_ptr<RunningProcess> StartCli(std::vector<std::string> args, const Env& env) {
  return RunningProcess::Start("morva-cli", std::move(args), env, "", kLimit);
}

// A stop signal in each phase of a run. `ready` returns once the run is in
// the phase; the signal follows; the run must end with `status` and the
// log must hold `text`.
TEST(CliStopTest, SignalEndsEveryPhase) {
  support::SilentFifo fifo;
  base::http::testing::FullListener unaccepting;
  Stage silent([](const std::string&, int fd) { HoldSilently(fd); });
  Stage slow_forever(ReportsAccepted([](int fd) { Stage::Endless(fd, 64, std::chrono::milliseconds(20)); }));
  Stage report_unanswered([](const std::string& line, int fd) {
    if (line.starts_with("GET /p/ping ")) return Stage::Reply(fd, 404, R"({"message":"no such thing"})");
    HoldSilently(fd);
  });
  Stage accepting(ReportsAccepted([](int fd) { Stage::Reply(fd, 200, "{}"); }));
  struct Case {
    std::string phase;
    int port;
    std::vector<std::string> args;
    std::function<bool()> ready;  // false: the phase was not reached
    bool must_reach;
    int signal;
    int status;
    std::string text;
  };
  size_t connecting_before = 0;  // the listener's own fillers
  const std::vector<Case> cases = {
      {"connecting",
       unaccepting.Port(),
       {"ping"},
       [&] { return ConnectingMore(unaccepting.Port(), connecting_before); },
       true,
       SIGTERM,
       1,
       "msg=\"failed to get ping\" err=\"failed to request: failed to call do: no response, unexpected error: context "
       "canceled\""},
      // The report that follows goes unanswered too: its own bound ends it.
      {"waiting for an answer",
       silent.Port(),
       {"ping"},
       [&] { return silent.WaitFor("GET /p/ping "); },
       true,
       SIGINT,
       1,
       "msg=\"failed to create the error log history: failed to request: failed to call do: no response, unexpected "
       "error: context deadline exceeded\""},
      {"reading an answer that never ends",
       slow_forever.Port(),
       {"ping"},
       [&] { return slow_forever.WaitFor("GET /p/ping "); },
       true,
       SIGTERM,
       1,
       "err=\"failed to request: failed to call do: no response, unexpected error: context canceled\""},
      {"sending the failure report",
       report_unanswered.Port(),
       {"ping"},
       [&] { return report_unanswered.WaitFor("POST /p/history "); },
       true,
       SIGTERM,
       1,
       "msg=\"failed to create the error log history: failed to request: failed to call do: no response, unexpected "
       "error: context canceled\""},
      // Nothing watches the read of the file: the grace ends the process. (A
      // check that takes only regular files may refuse the FIFO before it is
      // read; the run must end all the same.)
      {"reading an input that blocks",
       accepting.Port(),
       {"csv", "-type", "user", "-operation", "add", "-file", fifo.Path()},
       [&] { return fifo.WaitForReader(std::chrono::seconds(3)); },
       false,
       SIGTERM,
       128 + SIGTERM,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    connecting_before = Connecting(c.port);
    auto p = StartCli(c.args, ClientEnv(c.port));
    const bool reached = c.ready();
    if (c.must_reach) {
      ASSERT_TRUE(reached);
    }
    p->Signal(c.signal);
    auto r = p->Wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_code, 0);
    if (c.status == 1) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
    }
    EXPECT_THAT(r.err, HasSubstr(c.text));
  }
}

TEST(CliStopTest, UnansweredReportEndsAtItsBound) {
  Stage report_unanswered([](const std::string& line, int fd) {
    if (line.starts_with("GET /p/ping ")) return Stage::Reply(fd, 404, R"({"message":"no such thing"})");
    HoldSilently(fd);
  });
  auto r = support::Run("morva-cli", {"ping"}, ClientEnv(report_unanswered.Port()), "", kLimit);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get ping\" err=\"failed to request: got 404 error: no such thing\""));
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to create the error log history: failed to request: failed to call do: "
                               "no response, unexpected error: context deadline exceeded\""));
}

// Servers that answer, badly: the run ends by itself with its error. (An
// answer that never ends stops at the 1 GiB cap, which the HTTP client's
// own tests show with a small cap, or at a signal, above.)
TEST(CliHostileServerTest, BadAnswersEndInErrors) {
  struct Case {
    std::string name;
    std::function<void(int fd)> answer;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"length larger than the body",
       [](int fd) { RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"message\":\"pong\"}"); },
       "err=\"failed to request: failed to read response body: unexpected EOF\""},
      {"length smaller than the body",
       [](int fd) { RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{\"message\":\"pong\"}"); },
       "err=\"failed to unmarshal response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage server(ReportsAccepted(c.answer));
    auto r = support::Run("morva-cli", {"ping"}, ClientEnv(server.Port()), "", kLimit);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get ping\" "));
    EXPECT_THAT(r.err, HasSubstr(c.text));
    EXPECT_TRUE(server.WaitFor("POST /p/history ", std::chrono::milliseconds(0)));
  }
}

// Every request of morva-cli carries credentials (an Authorization value,
// or the password or refresh token in a login or refresh body): a redirect
// to another port, host or scheme is refused before anything is sent
// there, with every redirect status, and the error names the target.
TEST(CliHostileServerTest, RedirectsElsewhereAreRefused) {
  Stage elsewhere([](const std::string&, int fd) { Stage::Reply(fd, 200, R"({"message":"pong"})"); });
  const std::string refused = "\\\": refused to follow a redirect to another scheme, host or port";
  struct Request {
    std::string what;
    Env auth;
    std::vector<std::string> args;
    std::string line;  // the request redirected
  };
  const Env account = {{"API_ACCOUNT_AUTH_USER", "admin"}, {"API_ACCOUNT_AUTH_PASSWORD", "s3cret-Pw"}};
  const std::vector<Request> requests = {
      {"basic", {{"API_BASIC_AUTH_USER", "admin"}, {"API_BASIC_AUTH_PASSWORD", "s3cret-Pw"}}, {"ping"}, "GET /p/ping "},
      {"account login body", account, {"ping"}, "POST /auth/account/login "},
      {"refresh body", account, {"ping"}, "POST /auth/account/refresh "},
      {"bearer after login", account, {"ping"}, "GET /p/ping "},
      {"ldap login body",
       {{"API_LDAP_AUTH_USER", "admin"}, {"API_LDAP_AUTH_PASSWORD", "s3cret-Pw"}},
       {"ping"},
       "POST /auth/ldap/login "},
      {"logout with its own token",
       {},
       {"auth", "-operation", "logout", "-data", R"({"accessToken":"given-token"})"},
       "POST /p/account/logout "},
  };
  for (const auto& rq : requests) {
    for (int status : {301, 302, 303, 307, 308}) {
      for (const std::string target : {"another port", "another host"}) {
        SCOPED_TRACE(rq.what + " " + std::to_string(status) + " to " + target);
        int self_port = 0;
        std::string location;
        Stage server([&](const std::string& line, int fd) {
          if (line.starts_with(rq.line)) {
            return Stage::Reply(fd, status, "", "Location: " + location + "\r\n");
          }
          if (line.starts_with("POST /auth/account/login ") || line.starts_with("POST /auth/ldap/login ")) {
            return Stage::Reply(fd, 200, R"({"accessToken":"at-1","refreshToken":"rt-1"})");
          }
          if (line.starts_with("POST /auth/")) return Stage::Reply(fd, 200, R"({"accessToken":"at-2"})");
          if (line.starts_with("POST /p/history ")) return Stage::Reply(fd, 201, "{}");
          Stage::Reply(fd, 200, R"({"message":"pong"})");
        });
        self_port = server.Port();
        const std::string path = rq.line.substr(rq.line.find(' ') + 1, rq.line.size() - rq.line.find(' ') - 2);
        location =
            target == "another port" ? elsewhere.URL() + path : "http://localhost:" + std::to_string(self_port) + path;
        Env env = ClientEnv(self_port);
        env.insert(rq.auth.begin(), rq.auth.end());
        auto r = support::Run("morva-cli", rq.args, env, "", kLimit);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(location + refused)) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("s3cret-Pw")));
        size_t redirected = 0;
        for (const auto& h : server.Heads()) redirected += h.starts_with(rq.line) ? 1 : 0;
        EXPECT_EQ(redirected, 1u);
        EXPECT_TRUE(elsewhere.Heads().empty());
      }
    }
  }
}

// An https server's redirect to plain http is refused, even to the same
// host name.
TEST(CliHostileServerTest, HttpsIsNeverFollowedToHttp) {
  ::support::TempDir tmp("cli-redirect");
  const std::string dir = tmp.Path().string();
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                          "/cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Stage plain([](const std::string&, int fd) { Stage::Reply(fd, 200, R"({"message":"pong"})"); });
  base::http::testing::TestServer tls(dir + "/cert.pem", dir + "/key.pem");
  std::atomic<int> status{302};
  std::atomic<int> pings{0};
  tls->Get("/p/ping", [&](const httplib::Request&, httplib::Response& w) {
    ++pings;
    w.status = status;
    w.set_header("Location", plain.URL() + "/p/ping");
  });
  tls->Post("/p/history", [](const httplib::Request&, httplib::Response& w) {
    w.status = 201;
    w.set_content("{}", "application/json");
  });
  tls.Start();
  for (int s : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(s);
    status = s;
    pings = 0;
    Env env = ClientEnv(tls.Port());
    env["API_SCHEME"] = "https";
    env["API_SECURE_SKIP"] = "true";
    env["API_BASIC_AUTH_USER"] = "admin";
    env["API_BASIC_AUTH_PASSWORD"] = "s3cret-Pw";
    auto r = support::Run("morva-cli", {"ping"}, env, "", kLimit);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_THAT(r.err,
                HasSubstr(plain.URL() + "/p/ping\\\": refused to follow a redirect to another scheme, host or port"));
    EXPECT_EQ(pings, 1);
    EXPECT_TRUE(plain.Heads().empty());
  }
}

// Redirects within the configured server are followed as before.
TEST(CliHostileServerTest, RedirectsOnTheSameServerAreFollowed) {
  for (const std::string location : {"/p/ping2", "http://127.0.0.1:{port}/p/ping2"}) {
    SCOPED_TRACE(location);
    int port = 0;
    Stage server([&](const std::string& line, int fd) {
      if (line.starts_with("GET /p/ping ")) {
        std::string loc = location;
        if (auto at = loc.find("{port}"); at != std::string::npos) loc.replace(at, 6, std::to_string(port));
        return Stage::Reply(fd, 307, "", "Location: " + loc + "\r\n");
      }
      Stage::Reply(fd, 200, R"({"message":"pong"})");
    });
    port = server.Port();
    Env env = ClientEnv(port);
    env["API_BASIC_AUTH_USER"] = "admin";
    env["API_BASIC_AUTH_PASSWORD"] = "s3cret-Pw";
    auto r = support::Run("morva-cli", {"ping"}, env, "", kLimit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(server.Heads().size(), 2u);
    EXPECT_THAT(server.Heads()[1], HasSubstr("GET /p/ping2 "));
    EXPECT_THAT(server.Heads()[1], HasSubstr("\r\nAuthorization: Basic "));
  }
}

// -verbose shows request URLs with the password of their user information
// masked.
TEST(CliHostileServerTest, VerboseUrlsHideThePassword) {
  Stage server([](const std::string&, int fd) { Stage::Reply(fd, 200, R"({"message":"pong"})"); });
  Env env = ClientEnv(server.Port());
  env["API_HOST"] = "admin:s3cret-Pw@127.0.0.1";
  auto r = support::Run("morva-cli", {"-verbose", "ping"}, env, "", kLimit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=requested url=http://admin:xxxxx@127.0.0.1:" + std::to_string(server.Port()) +
                               "/p/ping method=GET"));
  EXPECT_THAT(r.err, Not(HasSubstr("s3cret-Pw")));
}

}  // namespace
}  // namespace tests
