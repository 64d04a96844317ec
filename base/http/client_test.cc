#include "base/http/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/http/multipart.h"
#include "base/http/pipe.h"
#include "base/http/testing.h"
#include "tests/support/temp_dir.h"

namespace base::http {
namespace {

using ::testing::HasSubstr;
using testing::RawServer;
using testing::TestServer;

Options NoProxy() {
  Options o;
  o.proxy = ProxyConfig{};
  return o;
}

std::string RunCapture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(ClientTest, SendsGoLikeHeadersAndReadsAnswer) {
  std::string head, body;
  RawServer srv([&](int fd) {
    head = RawServer::ReadHead(fd);
    body.resize(10);
    ASSERT_EQ(read(fd, body.data(), 10), 10);
    RawServer::WriteAll(fd, "HTTP/1.1 201 Created\r\nX-Answer: yes\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
  });
  Client c(NoProxy());
  Request req;
  req.method = "POST";
  req.url = "http://127.0.0.1:" + std::to_string(srv.Port()) + "/p/user";
  req.headers.Set("authorization", "");
  req.headers.Set("Content-Type", "application/json");
  req.body = BytesBody("{\"dn\":\"x\"}");
  req.content_length = 10;
  auto got = c.Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->status, 201);
  EXPECT_EQ(got->body, "{\"ok\":true}");
  EXPECT_EQ(got->headers.Get("x-answer"), "yes");
  EXPECT_EQ(got->method, "POST");
  EXPECT_EQ(body, "{\"dn\":\"x\"}");
  // An empty Authorization is still sent; curl's own extras (Accept,
  // Expect, a user agent) are not.
  EXPECT_EQ(head, "POST /p/user HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.Port()) +
                      "\r\nAccept-Encoding: gzip\r\nAuthorization:\r\nContent-Type: application/json\r\n"
                      "Content-Length: 10\r\n\r\n");
}

TEST(ClientTest, MethodsWithoutBody) {
  TestServer srv;
  std::vector<std::string> seen;
  srv->set_pre_routing_handler([&](const httplib::Request& r, httplib::Response& w) {
    seen.push_back(r.method + " cl=" + r.get_header_value("Content-Length") +
                   " ct=" + r.get_header_value("Content-Type"));
    w.set_content("body", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  srv.Start();
  Client c(NoProxy());
  for (const char* m : {"GET", "DELETE", "PUT", "HEAD"}) {
    Request req;
    req.method = m;
    req.url = srv.URL("/x");
    auto got = c.Do(req);
    ASSERT_TRUE(got) << m << ": " << got.error().Text();
    EXPECT_EQ(got->body, std::string(m) == "HEAD" ? "" : "body");
  }
  EXPECT_THAT(seen, ::testing::ElementsAre("GET cl= ct=", "DELETE cl= ct=", "PUT cl=0 ct=", "HEAD cl= ct="));
}

TEST(ClientTest, DecodesGzipAnswers) {
  support::TempDir tmp("http-test");
  const std::string dir = tmp.Path().string();
  std::string plain(100000, 'a');
  std::ofstream(dir + "/plain") << plain;
  std::string gz = RunCapture("gzip -c " + dir + "/plain");
  ASSERT_LT(gz.size(), plain.size());
  TestServer srv;
  srv->Get("/gz", [&](const httplib::Request& r, httplib::Response& w) {
    ASSERT_EQ(r.get_header_value("Accept-Encoding"), "gzip");
    w.set_header("Content-Encoding", "gzip");
    w.set_content(gz, "application/octet-stream");
  });
  srv.Start();
  Client c(NoProxy());
  Request req;
  req.url = srv.URL("/gz");
  auto got = c.Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, plain);
  EXPECT_FALSE(got->headers.Has("Content-Encoding"));
}

class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_->Get(R"(/hop/(\d+))", [&](const httplib::Request& r, httplib::Response& w) {
      int n = std::stoi(r.matches[1]);
      if (n == 0) {
        w.set_content("landed " + r.get_header_value("Authorization"), "text/plain");
        return;
      }
      w.status = 302;
      w.set_header("Location", "/hop/" + std::to_string(n - 1));
    });
    srv_->Post("/see-other", [](const httplib::Request&, httplib::Response& w) {
      w.status = 303;
      w.set_header("Location", "/echo");
    });
    srv_->Post("/temporary", [](const httplib::Request&, httplib::Response& w) {
      w.status = 307;
      w.set_header("Location", "/echo");
    });
    auto echo = [](const httplib::Request& r, httplib::Response& w) {
      w.set_content(r.method + " " + r.body + " ref=" + r.get_header_value("Referer"), "text/plain");
    };
    srv_->Get("/echo", echo);
    srv_->Post("/echo", echo);
    srv_->Get("/elsewhere", [&](const httplib::Request&, httplib::Response& w) {
      w.status = 302;
      w.set_header("Location", "http://localhost:" + std::to_string(srv_.Port()) + "/hop/0");
    });
    srv_.Start();
  }
  Result<Response> Send(const std::string& method, const std::string& path, std::string body = "") {
    Request req;
    req.method = method;
    req.url = srv_.URL(path);
    req.headers.Set("Authorization", "Bearer t");
    if (!body.empty()) {
      req.body = BytesBody(body);
      req.content_length = static_cast<int64_t>(body.size());
    }
    return client_.Do(req);
  }
  TestServer srv_;
  Client client_{NoProxy()};
};

TEST_F(RedirectTest, FollowsNineAndStopsAtTheTenth) {
  auto ok = Send("GET", "/hop/9");
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->body, "landed Bearer t");
  EXPECT_EQ(ok->url, srv_.URL("/hop/0"));

  auto bad = Send("GET", "/hop/11");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "Get \"/hop/1\": stopped after 10 redirects");
  const auto* t = bad.error().As<TransportError>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, ErrorKind::kRedirects);
  ASSERT_TRUE(t->response);
  EXPECT_EQ(t->response->status, 302);
  EXPECT_EQ(t->response->url, srv_.URL("/hop/2"));
}

TEST_F(RedirectTest, SeeOtherTurnsIntoGetAndTemporaryKeepsTheBody) {
  auto see = Send("POST", "/see-other", "payload");
  ASSERT_TRUE(see) << see.error().Text();
  EXPECT_EQ(see->body, "GET  ref=" + srv_.URL("/see-other"));
  EXPECT_EQ(see->method, "GET");
  auto tmp = Send("POST", "/temporary", "payload");
  ASSERT_TRUE(tmp) << tmp.error().Text();
  EXPECT_EQ(tmp->body, "POST payload ref=" + srv_.URL("/temporary"));
}

TEST_F(RedirectTest, CredentialsStayWithTheFirstHost) {
  auto got = Send("GET", "/elsewhere");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, "landed ");
}

TEST_F(RedirectTest, CheckRedirectStopsWithItsErrorAndTheAnswer) {
  Request req;
  req.url = srv_.URL("/elsewhere");
  std::vector<std::string> asked;
  req.check_redirect = [&](const std::string& next) -> Result<void> {
    asked.push_back(next);
    return Fail("refused");
  };
  auto got = client_.Do(req);
  ASSERT_FALSE(got);
  const std::string next = "http://localhost:" + std::to_string(srv_.Port()) + "/hop/0";
  EXPECT_EQ(got.error().Text(), "Get \"" + next + "\": refused");
  EXPECT_EQ(asked, std::vector<std::string>{next});
  EXPECT_EQ(KindOf(got.error()), ErrorKind::kRedirects);
  ASSERT_NE(got.error().As<TransportError>(), nullptr);
  EXPECT_EQ(got.error().As<TransportError>()->response->status, 302);

  // Allowed hops are followed as usual.
  req.url = srv_.URL("/hop/2");
  req.check_redirect = [](const std::string&) -> Result<void> { return {}; };
  auto ok = client_.Do(req);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->body, "landed ");
}

// Servers that misbehave after the request: every one of them ends in an
// answer or an error, and no answer holds more than the cap.
TEST(ClientTest, HostileAnswersEndAtTheCapOrInAnError) {
  constexpr int64_t kCap = 1 << 20;
  support::TempDir tmp("http-test");
  const std::string dir = tmp.Path().string();
  {
    std::ofstream f(dir + "/zeros", std::ios::binary);
    f << std::string(8 << 20, '\0');
  }
  const std::string bomb = RunCapture("gzip -c " + dir + "/zeros");  // 8 MiB of zeros, a few KiB compressed
  struct Case {
    std::string name;
    std::function<void(int)> serve;
    int status;         // 0: no answer expected
    size_t body_size;   // the bytes the answer holds
    std::string error;  // the text of the error or of body_error; empty for none
  };
  const std::string head = "HTTP/1.1 200 OK\r\n";
  const std::vector<Case> cases = {
      {"endless chunked body",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Transfer-Encoding: chunked\r\n\r\n");
         testing::WriteForever(fd, "4000\r\n" + std::string(0x4000, 'x') + "\r\n");
       },
       200, kCap, "answer larger than 1048576 bytes"},
      {"endless body without length",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Connection: close\r\n\r\n");
         testing::WriteForever(fd, std::string(1 << 16, 'y'));
       },
       200, kCap, "answer larger than 1048576 bytes"},
      {"length over the cap",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Content-Length: 99999999999\r\n\r\n");
         testing::WriteForever(fd, std::string(1 << 16, 'z'));
       },
       200, kCap, "answer larger than 1048576 bytes"},
      {"gzip that decodes past the cap",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(
             fd, head + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
       },
       200, kCap, "answer larger than 1048576 bytes"},
      {"exactly the cap",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Content-Length: 1048576\r\n\r\n" + std::string(kCap, 'c'));
       },
       200, kCap, ""},
      {"length larger than the body",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Content-Length: 100\r\n\r\nshort");
       },
       200, 5, "unexpected EOF"},
      {"length smaller than the body",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head + "Content-Length: 2\r\n\r\n{}trailing garbage");
       },
       200, 2, ""},
      {"headers that never end",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, head);
         testing::WriteForever(fd, "X-Filler: " + std::string(1000, 'h') + "\r\n");
       },
       0, 0, "Get "},
      {"garbage instead of an answer",
       [&](int fd) {
         RawServer::ReadHead(fd);
         RawServer::WriteAll(fd, "\x16\x03\x01 not http at all\r\n\r\n");
       },
       0, 0, "Get "},
  };
  Options o = NoProxy();
  o.max_answer_size = kCap;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    RawServer srv(tc.serve);
    Client c(o);
    Request req;
    req.url = "http://127.0.0.1:" + std::to_string(srv.Port()) + "/";
    req.partial_body = true;
    auto got = c.Do(req);
    if (tc.status == 0) {
      ASSERT_FALSE(got);
      EXPECT_THAT(got.error().Text(), HasSubstr(tc.error));
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->status, tc.status);
    EXPECT_EQ(got->body.size(), tc.body_size);
    if (tc.error.empty()) {
      EXPECT_FALSE(got->body_error) << got->body_error->Text();
    } else {
      ASSERT_TRUE(got->body_error);
      EXPECT_EQ(got->body_error->Text(), tc.error);
    }
  }
}

TEST(ClientTest, ConnectingAndSilentServersEndWithTheContext) {
  testing::FullListener unaccepting;
  RawServer silent(testing::HoldSilently, "", true);
  Client c(NoProxy());
  for (int port : {unaccepting.Port(), silent.Port()}) {
    Request req;
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    req.ctx = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(300));
    auto got = c.Do(req);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(kErrDeadlineExceeded)) << got.error().Text();
  }
}

TEST(ClientTest, TransportErrorsUseGoTexts) {
  const int closed_port = base::http::testing::ClosedPort();
  std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/p";
  struct Case {
    std::string method, url;
    std::function<void(Request&)> tweak;
    std::string text;
    ErrorKind kind;
  };
  std::vector<Case> cases = {
      {"GET", refused, nullptr,
       "Get \"" + refused + "\": dial tcp 127.0.0.1:" + std::to_string(closed_port) + ": connect: connection refused",
       ErrorKind::kOther},
      {"POST", "http://nosuchhost.invalid/p", nullptr,
       "Post \"http://nosuchhost.invalid/p\": dial tcp: lookup nosuchhost.invalid: no such host", ErrorKind::kOther},
      {"GET", "ftp://127.0.0.1/f", nullptr, "Get \"ftp://127.0.0.1/f\": unsupported protocol scheme \"ftp\"",
       ErrorKind::kScheme},
      {"PATCH", refused, [](Request& r) { r.headers.Add("X-Bad", "a\r\nInjected: 1"); },
       "Patch \"" + refused + "\": net/http: invalid header field value for \"X-Bad\"", ErrorKind::kInvalidHeader},
      {"GET", refused, [](Request& r) { r.headers.Add("Bad Name", "v"); },
       "Get \"" + refused + "\": net/http: invalid header field name \"Bad Name\"", ErrorKind::kInvalidHeader},
      {"G T", refused, nullptr, "G t \"" + refused + "\": net/http: invalid method \"G T\"", ErrorKind::kMalformed},
      {"GET", "http://user:secret@127.0.0.1:" + std::to_string(closed_port) + "/", nullptr,
       "Get \"http://user:***@127.0.0.1:" + std::to_string(closed_port) +
           "/\": dial tcp 127.0.0.1:" + std::to_string(closed_port) + ": connect: connection refused",
       ErrorKind::kOther},
  };
  Client c(NoProxy());
  for (const auto& tc : cases) {
    Request req;
    req.method = tc.method;
    req.url = tc.url;
    if (tc.tweak) tc.tweak(req);
    auto got = c.Do(req);
    ASSERT_FALSE(got) << tc.url;
    EXPECT_EQ(got.error().Text(), tc.text);
    EXPECT_EQ(KindOf(got.error()), tc.kind) << tc.text;
  }
}

// Failures of the answer's header, the socket path and the proxy are
// named as what they are, not as the library's nearest code.
TEST(ClientTest, HeaderSocketAndProxyFailuresAreNamed) {
  RawServer long_line([](int fd) {
    RawServer::ReadHead(fd);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nX-Long: ");
    testing::WriteForever(fd, std::string(1 << 16, 'a'));  // a header line of no end
  });
  RawServer many_lines([](int fd) {
    RawServer::ReadHead(fd);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\n");
    testing::WriteForever(fd, "X-Many: " + std::string(1000, 'b') + "\r\n");
  });
  auto proxy_answering = [](std::string status) {
    return [status](int fd) {
      RawServer::ReadHead(fd);
      RawServer::WriteAll(
          fd, "HTTP/1.1 " + status + "\r\nProxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n");
    };
  };
  RawServer proxy_407(proxy_answering("407 Proxy Authentication Required"));
  RawServer proxy_403(proxy_answering("403 Forbidden"));
  const std::string long_path = "/tmp/" + std::string(200, 's') + ".sock";
  auto url = [](const RawServer& s) { return "http://127.0.0.1:" + std::to_string(s.Port()) + "/"; };
  auto via = [](std::string http_proxy, std::string https_proxy) {
    Options o;
    o.proxy = ProxyConfig{std::move(http_proxy), std::move(https_proxy), "", false};
    return o;
  };
  auto proxy_url = [](const RawServer& s) { return "http://127.0.0.1:" + std::to_string(s.Port()); };
  Options unix_long = NoProxy();
  unix_long.unix_socket = long_path;
  struct Case {
    std::string what;
    Options options;
    std::string url;
    std::string text;
    ErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"a header line of 100 MB and more", NoProxy(), url(long_line),
       "Get \"" + url(long_line) + "\": net/http: server response header line longer than 102400 bytes; aborted",
       ErrorKind::kOther},
      {"header lines without end", NoProxy(), url(many_lines),
       "Get \"" + url(many_lines) + "\": net/http: server response headers exceeded 307200 bytes; aborted",
       ErrorKind::kOther},
      {"a socket path too long", unix_long, "http://localhost/_ping",
       "Get \"http://localhost/_ping\": dial unix " + long_path +
           ": socket path too long (210 bytes; the system allows at most 107)",
       ErrorKind::kMalformed},
      {"CONNECT answered 407", via("", proxy_url(proxy_407)), "https://api.test/p",
       "Get \"https://api.test/p\": proxyconnect: the proxy asks for authentication (status 407 Proxy "
       "Authentication Required)",
       ErrorKind::kOther},
      {"CONNECT answered 403", via("", proxy_url(proxy_403)), "https://api.test/p",
       "Get \"https://api.test/p\": proxyconnect: the proxy answered CONNECT with status 403", ErrorKind::kOther},
      {"an ftp proxy", via("ftp://127.0.0.1:21", ""), "http://api.test/p",
       "Get \"http://api.test/p\": unsupported proxy scheme \"ftp\"", ErrorKind::kScheme},
      {"a socks4 proxy", via("", "socks4://user:pw@127.0.0.1:1080"), "https://api.test/p",
       "Get \"https://api.test/p\": unsupported proxy scheme \"socks4\"", ErrorKind::kScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Request req;
    req.url = c.url;
    auto got = Client(c.options).Do(req);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.text);
    EXPECT_EQ(KindOf(got.error()), c.kind);
  }
  // A plain proxy value still means an HTTP proxy.
  RawServer plain_proxy([](int fd) {
    RawServer::ReadHead(fd);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
  });
  Request req;
  req.url = "http://api.test/p";
  auto got = Client(via("127.0.0.1:" + std::to_string(plain_proxy.Port()), "")).Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, "proxied");
}

TEST(ClientTest, DroppedConnections) {
  RawServer drop([](int fd) { RawServer::ReadHead(fd); });
  RawServer cut([](int fd) {
    RawServer::ReadHead(fd);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  });
  Client c(NoProxy());
  Request req;
  req.url = "http://127.0.0.1:" + std::to_string(drop.Port()) + "/";
  auto dropped = c.Do(req);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().Text(), "Get \"" + req.url + "\": EOF");

  // A body cut short fails the request, its error carrying the answer...
  req.url = "http://127.0.0.1:" + std::to_string(cut.Port()) + "/";
  auto failed = c.Do(req);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "unexpected EOF");
  EXPECT_EQ(KindOf(failed.error()), ErrorKind::kAnswer);
  const Error* body = BodyErrorOf(failed.error());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Text(), "unexpected EOF");
  const auto* t = failed.error().As<TransportError>();
  ASSERT_TRUE(t && t->response);
  EXPECT_EQ(t->response->status, 200);
  EXPECT_EQ(BodyErrorOf(dropped.error()), nullptr);

  // ...unless the caller asks to see it.
  req.partial_body = true;
  auto short_body = c.Do(req);
  ASSERT_TRUE(short_body) << short_body.error().Text();
  EXPECT_EQ(short_body->status, 200);
  EXPECT_EQ(short_body->body, "abc");
  ASSERT_TRUE(short_body->body_error);
  EXPECT_EQ(short_body->body_error->Text(), "unexpected EOF");
}

// One client keeps its connection between requests, and an answer never
// sees what the previous one left: an answer that opens with a folded header
// line (nothing to continue) once made libcurl read freed memory when it came
// after another answer on the same handle.
TEST(ClientTest, AnswersOnOneClientStayApart) {
  const std::vector<std::string> answers = {
      "HTTP/1.1 200 OK\r\nX-First: one\r\nContent-Length: 2\r\n\r\nok",
      "HTTP/1.1 200 OK\r\nX-Second: two\r\nContent-Length: 2\r\n\r\nok",
      "HTTP/1.1 200 OK\r\n X-Folded: three\r\nContent-Length: 2\r\n\r\nok",
      "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlast",
  };
  std::atomic<int> connections{0};
  std::atomic<size_t> next{0};
  RawServer srv(
      [&](int fd) {
        ++connections;
        while (!RawServer::ReadHead(fd).empty()) RawServer::WriteAll(fd, answers[next++ % answers.size()]);
      },
      "", true);
  Client c(NoProxy());
  Request req;
  req.url = "http://127.0.0.1:" + std::to_string(srv.Port()) + "/";
  for (int i = 0; i < 2; ++i) {
    auto got = c.Do(req);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->body, "ok");
  }
  EXPECT_EQ(connections, 1) << "the second request reuses the first one's connection";
  auto folded = c.Do(req);  // an answer or an error: either way nothing of the earlier answers
  if (folded) {
    EXPECT_FALSE(folded->headers.Has("X-Second"));
  }
  auto last = c.Do(req);
  ASSERT_TRUE(last) << last.error().Text();
  EXPECT_EQ(last->status, 200);
  EXPECT_EQ(last->body, "last");
}

TEST(ClientTest, CancellationEndsASlowAnswer) {
  std::atomic<bool> release{false};
  TestServer srv;
  srv->Get("/slow", [&](const httplib::Request&, httplib::Response& w) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.set_content("late", "text/plain");
  });
  srv.Start();
  Client c(NoProxy());
  Request req;
  req.url = srv.URL("/slow");
  req.ctx = Context::WithCancel(Context::Background());
  std::thread canceller([ctx = req.ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ctx.Cancel();
  });
  auto got = c.Do(req);
  canceller.join();
  release = true;
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(kErrCanceled));
  EXPECT_EQ(got.error().Text(), "Get \"" + req.url + "\": context canceled");
}

TEST(ClientTest, TimeoutEndsEachRequest) {
  std::atomic<bool> release{false};
  TestServer srv;
  srv->Get("/slow", [&](const httplib::Request&, httplib::Response& w) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.set_content("late", "text/plain");
  });
  srv->Get("/fast", [](const httplib::Request&, httplib::Response& w) { w.set_content("soon", "text/plain"); });
  srv.Start();
  Options o = NoProxy();
  o.timeout = std::chrono::milliseconds(100);
  Client c(o);
  Request req;
  req.url = srv.URL("/slow");
  auto got = c.Do(req);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(kErrDeadlineExceeded));
  EXPECT_EQ(got.error().Text(),
            "Get \"" + req.url + "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");

  // The limit is per request, and a deadline of the caller's own keeps its
  // text.
  req.url = srv.URL("/fast");
  auto fast = c.Do(req);
  ASSERT_TRUE(fast) << fast.error().Text();
  EXPECT_EQ(fast->body, "soon");
  req.url = srv.URL("/slow");
  req.ctx = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(20));
  auto caller = c.Do(req);
  release = true;
  ASSERT_FALSE(caller);
  EXPECT_EQ(caller.error().Text(), "Get \"" + req.url + "\": context deadline exceeded");
}

// Hands out `total` bytes of a fixed pattern without ever holding them.
class PatternReader : public BodyReader {
 public:
  explicit PatternReader(size_t total) : left_(total) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, left_);
    for (size_t i = 0; i < k; ++i) buf[i] = static_cast<char>('a' + (pos_++ % 26));
    left_ -= k;
    return k;
  }

 private:
  size_t left_;
  size_t pos_ = 0;
};

TEST(ClientTest, StreamsBodiesWithAndWithoutLength) {
  TestServer srv;
  std::vector<std::string> seen;
  srv->Put("/up", [&](const httplib::Request& r, httplib::Response&) {
    seen.push_back(r.get_header_value("Transfer-Encoding") + "|" + r.get_header_value("Content-Length") + "|" +
                   std::to_string(r.body.size()) + "|" + r.body.substr(0, 3));
  });
  srv.Start();
  Client c(NoProxy());
  Request req;
  req.method = "PUT";
  req.url = srv.URL("/up");
  req.body = []() -> Result<std::unique_ptr<BodyReader>> { return std::make_unique<PatternReader>(100000); };
  ASSERT_TRUE(c.Do(req));
  req.content_length = 100000;
  ASSERT_TRUE(c.Do(req));
  req.content_length = 100001;
  auto mismatch = c.Do(req);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().Text(), "Put \"" + req.url + "\": http: ContentLength=100001 with Body length 100000");
  EXPECT_THAT(seen, ::testing::ElementsAre("chunked||100000|abc", "|100000|100000|abc"));
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(ClientTest, StreamsALargeMultipartFormInFlatMemory) {
  constexpr size_t kSize = 200u << 20;
  TestServer srv;
  size_t received = 0;
  uint64_t sum = 0;
  std::string field, filename, other;
  srv->Post("/upload", [&](const httplib::Request& r, httplib::Response& w, const httplib::ContentReader& read) {
    std::string current;
    read(
        [&](const httplib::MultipartFormData& f) {
          current = f.name;
          if (f.name == "file") {
            field = f.name;
            filename = f.filename;
          }
          return true;
        },
        [&](const char* data, size_t n) {
          if (current == "file") {
            for (size_t i = 0; i < n; ++i) sum = sum * 31 + static_cast<unsigned char>(data[i]);
            received += n;
          } else {
            other.append(data, n);
          }
          return true;
        });
    w.set_content(r.get_header_value("Transfer-Encoding"), "text/plain");
  });
  srv.Start();

  uint64_t want = 0;
  {
    PatternReader p(kSize);
    char buf[65536];
    for (auto n = p.Read(buf, sizeof buf); n && *n > 0; n = p.Read(buf, sizeof buf)) {
      for (size_t i = 0; i < *n; ++i) want = want * 31 + static_cast<unsigned char>(buf[i]);
    }
  }
  std::string boundary = RandomBoundary();
  Request req;
  req.method = "POST";
  req.url = srv.URL("/upload");
  req.headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
  req.body = [boundary]() -> Result<std::unique_ptr<BodyReader>> {
    return StreamBody([boundary](PipeWriter& pw) {
      MultipartWriter mw(pw);
      if (!mw.SetBoundary(boundary)) return;
      if (!mw.WriteField("kind", "users")) return;
      auto part = mw.CreateFormFile("file", "big.csv");
      if (!part) return;
      PatternReader p(kSize);
      char buf[65536];
      for (auto n = p.Read(buf, sizeof buf); n && *n > 0; n = p.Read(buf, sizeof buf)) {
        if (!(*part)->Write(std::string_view(buf, *n))) return;
      }
      (void)mw.Close();
    });
  };
  long before = PeakRssKb();
  Client c(NoProxy());
  auto got = c.Do(req);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->body, "chunked");
  EXPECT_EQ(field, "file");
  EXPECT_EQ(filename, "big.csv");
  EXPECT_EQ(other, "users");
  EXPECT_EQ(received, kSize);
  EXPECT_EQ(sum, want);
  EXPECT_LT(PeakRssKb() - before, 64 * 1024) << "the upload was buffered somewhere";
}

TEST(ClientTest, TalksOverAUnixSocket) {
  support::TempDir tmp("http-test");
  const std::string dir = tmp.Path().string();
  std::string path = dir + "/engine.sock";
  std::string head;
  {
    RawServer srv(
        [&](int fd) {
          head = RawServer::ReadHead(fd);
          RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        },
        path);
    Options o = NoProxy();
    o.unix_socket = path;
    Client c(o);
    Request req;
    req.url = "http://localhost/v1.41/containers/x/json";
    auto got = c.Do(req);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->body, "{}");
  }
  EXPECT_THAT(head, HasSubstr("GET /v1.41/containers/x/json HTTP/1.1\r\n"));
  Options o = NoProxy();
  o.unix_socket = dir + "/missing.sock";
  Client c(o);
  Request req;
  req.url = "http://localhost/_ping";
  auto got = c.Do(req);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(),
            "Get \"http://localhost/_ping\": dial unix " + o.unix_socket + ": connect: no such file or directory");
}

TEST(ClientTest, VerifiesCertificatesUnlessTold) {
  support::TempDir tmp("http-test");
  const std::string dir = tmp.Path().string();
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                    "/cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TestServer srv(dir + "/cert.pem", dir + "/key.pem");
  srv->Get("/", [](const httplib::Request&, httplib::Response& w) { w.set_content("secure", "text/plain"); });
  srv.Start();
  Request req;
  req.url = srv.URL("/");
  Client strict(NoProxy());
  auto bad = strict.Do(req);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "Get \"" + req.url +
                                    "\": tls: failed to verify certificate: x509: certificate signed by unknown "
                                    "authority");
  EXPECT_EQ(KindOf(bad.error()), ErrorKind::kCertificate);
  Options o = NoProxy();
  o.insecure_skip_verify = true;
  Client lax(o);
  auto ok = lax.Do(req);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->body, "secure");
  // A bundle of our own makes the certificate trusted.
  Options own = NoProxy();
  own.ca_file = dir + "/cert.pem";
  auto trusted = Client(own).Do(req);
  ASSERT_TRUE(trusted) << trusted.error().Text();
  EXPECT_EQ(trusted->body, "secure");
}

TEST(ClientTest, ServesTwoThreadsAtOnce) {
  TestServer srv;
  srv->Get(R"(/n/(\d+))",
           [](const httplib::Request& r, httplib::Response& w) { w.set_content(r.matches[1].str(), "text/plain"); });
  srv.Start();
  Client c(NoProxy());
  auto run = [&](int base, int* ok) {
    for (int i = 0; i < 50; ++i) {
      Request req;
      req.url = srv.URL("/n/" + std::to_string(base + i));
      auto got = c.Do(req);
      if (got && got->body == std::to_string(base + i)) ++*ok;
    }
  };
  int a = 0, b = 0;
  std::thread t1(run, 0, &a), t2(run, 1000, &b);
  t1.join();
  t2.join();
  EXPECT_EQ(a, 50);
  EXPECT_EQ(b, 50);
  c.CloseIdleConnections();
  Request req;
  req.url = srv.URL("/n/7");
  auto again = c.Do(req);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "7");
}

}  // namespace
}  // namespace base::http
