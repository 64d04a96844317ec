// SameOriginOnly on the real client: redirects that keep the scheme, host
// and port are followed; every other one is refused before anything reaches
// the new place.
#include "base/http/redirect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "base/http/client.h"
#include "base/http/testing.h"
#include "tests/support/temp_dir.h"

namespace base::http {
namespace {

using testing::TestServer;

// A server that records the Authorization value and body of each request
// and answers "/go" with `status` and Location `location` ("{self}" stands
// for its own origin), everything else with 200.
class Recorder {
 public:
  Recorder() { Routes(); }
  Recorder(const std::string& cert, const std::string& key) : srv_(cert, key) { Routes(); }

  void Redirect(int status, std::string location) {
    std::lock_guard lock(mu_);
    status_ = status;
    location_ = std::move(location);
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string URL(const std::string& path) const { return srv_.URL(path); }
  int Port() const { return srv_.Port(); }

 private:
  void Routes() {
    auto handle = [this](const httplib::Request& r, httplib::Response& w) {
      std::lock_guard lock(mu_);
      seen_.push_back(r.method + " " + r.path + " auth=" + r.get_header_value("Authorization") + " body=" + r.body);
      if (r.path == "/go") {
        std::string loc = location_;
        if (auto at = loc.find("{self}"); at != std::string::npos) loc.replace(at, 6, srv_.URL(""));
        w.status = status_;
        w.set_header("Location", loc);
        return;
      }
      w.set_content("landed", "text/plain");
    };
    srv_->Get(".*", handle);
    srv_->Post(".*", handle);
    srv_.Start();
  }

  TestServer srv_;
  std::mutex mu_;
  int status_ = 302;
  std::string location_;
  std::vector<std::string> seen_;
};

Options NoProxy() {
  Options o;
  o.proxy = ProxyConfig{};
  o.insecure_skip_verify = true;
  return o;
}

Result<Response> Send(const std::string& method, const std::string& url) {
  Request req;
  req.method = method;
  req.url = url;
  req.headers.Set("Authorization", "Basic c2VjcmV0");
  if (method == "POST") {
    const std::string body = R"({"password":"pw-in-body"})";
    req.body = BytesBody(body);
    req.content_length = static_cast<int64_t>(body.size());
  }
  req.check_redirect = SameOriginOnly(url);
  return Client(NoProxy()).Do(req);
}

const std::string kRefused = "refused to follow a redirect to another scheme, host or port";

TEST(SameOriginOnlyTest, RefusesEveryOtherPlaceWithAnyRedirectStatus) {
  support::TempDir tmp("redirect-test");
  const std::string dir = tmp.Path().string();
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                          "/cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Recorder plain;
  Recorder tls(dir + "/cert.pem", dir + "/key.pem");
  Recorder other;
  const std::string self_port = std::to_string(plain.Port());
  struct Case {
    std::string what;
    Recorder* first;
    std::string location;
    Recorder* reached;  // the server the refused target names (nullptr: none runs there)
    std::string named;  // the target as the error names it
  };
  const std::vector<Case> cases = {
      {"another port", &plain, other.URL("/landing"), &other, other.URL("/landing")},
      {"another host name, same port", &plain, "http://localhost:" + self_port + "/landing", &plain,
       "http://localhost:" + self_port + "/landing"},
      {"another address, same port", &plain, "http://127.0.0.2:" + self_port + "/landing", nullptr,
       "http://127.0.0.2:" + self_port + "/landing"},
      {"https to http, same host", &tls, "http://127.0.0.1:" + std::to_string(other.Port()) + "/landing", &other,
       other.URL("/landing")},
      {"https to http, same port", &tls, "http://127.0.0.1:" + std::to_string(tls.Port()) + "/landing", nullptr,
       "http://127.0.0.1:" + std::to_string(tls.Port()) + "/landing"},
      {"http to https", &plain, "https://127.0.0.1:" + std::to_string(tls.Port()) + "/landing", &tls,
       tls.URL("/landing")},
      {"user information masked", &plain, "http://admin:hunter2@localhost:" + self_port + "/landing", &plain,
       "http://***@localhost:" + self_port + "/landing"},
  };
  for (int status : {301, 302, 303, 307, 308}) {
    for (const auto& c : cases) {
      for (const std::string method : {"GET", "POST"}) {
        SCOPED_TRACE(c.what + " " + std::to_string(status) + " " + method);
        c.first->Redirect(status, c.location);
        const size_t before = c.reached ? c.reached->Seen().size() : 0;
        const size_t first_before = c.first->Seen().size();
        auto got = Send(method, c.first->URL("/go"));
        ASSERT_FALSE(got);
        const std::string op = method == "GET" ? "Get" : "Post";
        EXPECT_EQ(got.error().Text(), op + " \"" + c.named + "\": " + kRefused);
        EXPECT_EQ(KindOf(got.error()), ErrorKind::kRedirects);
        EXPECT_THAT(got.error().Text(), ::testing::Not(::testing::HasSubstr("hunter2")));
        // The redirecting answer comes back with the error.
        const auto* t = got.error().As<TransportError>();
        ASSERT_TRUE(t && t->response);
        EXPECT_EQ(t->response->status, status);
        // Only the first request was made: nothing went to the target.
        EXPECT_EQ(c.first->Seen().size(), first_before + 1);
        if (c.reached && c.reached != c.first) {
          EXPECT_EQ(c.reached->Seen().size(), before);
        }
      }
    }
  }
}

TEST(SameOriginOnlyTest, FollowsTheSameOriginAsBefore) {
  Recorder srv;
  const std::string port = std::to_string(srv.Port());
  struct Case {
    int status;
    std::string location;
    std::string method, landed;  // what reaches /landing
  };
  const std::vector<Case> cases = {
      {302, "/landing", "POST", "GET /landing auth=Basic c2VjcmV0 body="},
      {301, "landing", "POST", "GET /landing auth=Basic c2VjcmV0 body="},
      {303, "{self}/landing", "POST", "GET /landing auth=Basic c2VjcmV0 body="},
      {307, "/landing", "POST", "POST /landing auth=Basic c2VjcmV0 body={\"password\":\"pw-in-body\"}"},
      {308, "http://127.0.0.1:" + port + "/landing", "POST",
       "POST /landing auth=Basic c2VjcmV0 body={\"password\":\"pw-in-body\"}"},
      {302, "//127.0.0.1:" + port + "/landing", "GET", "GET /landing auth=Basic c2VjcmV0 body="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    srv.Redirect(c.status, c.location);
    auto got = Send(c.method, srv.URL("/go"));
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->body, "landed");
    EXPECT_EQ(srv.Seen().back(), c.landed);
  }

  // A loop on the same place ends at the client's redirect limit.
  srv.Redirect(302, "/go");
  auto loop = Send("GET", srv.URL("/go"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Text(), "Get \"/go\": stopped after 10 redirects");
}

TEST(SameOriginOnlyTest, DefaultPortsAreTheSamePlace) {
  auto check = SameOriginOnly("http://api.test/p");
  EXPECT_TRUE(check("http://api.test:80/q"));
  EXPECT_TRUE(check("http://API.test/q"));
  EXPECT_FALSE(check("https://api.test:80/q"));
  EXPECT_FALSE(check("http://api.test:8080/q"));
  EXPECT_FALSE(check("http://sub.api.test/q"));
  EXPECT_FALSE(check("not a url"));
  EXPECT_TRUE(SameOriginOnly("https://[::1]/p")("https://[::1]:443/q"));
}

}  // namespace
}  // namespace base::http
