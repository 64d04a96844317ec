/*
 * Runs the client against in-process HTTP servers and checks path escaping, request validation,
 * error decoding and how multipart uploads behave on retry, redirect and failure. Each server test
 * registers its handlers, starts the server, and only then builds a client from the port. Handlers
 * run on the server's threads, so what they share with the test body is atomic or guarded by a
 * mutex.
 */
#include "client/api/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "base/http/multipart.h"
#include "base/http/testing.h"
#include "client/api/auth_provider.h"
#include "client/api/client_error.h"
#include "client/api/retryable.h"

namespace client::api {
namespace {

using base::http::testing::TestServer;
using ::testing::HasSubstr;

// Waits of 1 to 2 ms keep the retrying tests quick, and a RetryMax above zero is what lets the 503
// case reach a second attempt.
config::Client Settings(int port) {
  config::Client c;
  c.Scheme = "http";
  c.Host = "127.0.0.1";
  c.Port = port;
  c.RetryWaitMin = std::chrono::milliseconds(1);
  c.RetryWaitMax = std::chrono::milliseconds(2);
  c.RetryMax = 2;
  return c;
}

// Nothing is sent here; port 18080 only has to show up in the expected URLs.
TEST(ClientTest, GetURLEscapesThePath) {
  Client client(nullptr, std::make_shared<NullAuthProvider>(), Settings(18080));
  // The whole argument is treated as a path, so "?" and "#" become %3F and %23 instead of starting
  // a query or fragment. "é" is escaped as its two UTF-8 bytes, C3 and A9, while "+", "&" and "~"
  // stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"/p/ping", "http://127.0.0.1:18080/p/ping"},
      {"/p/history/a b", "http://127.0.0.1:18080/p/history/a%20b"},
      {"/p/x?y=1#z", "http://127.0.0.1:18080/p/x%3Fy=1%23z"},
      {"/p/é/{id}", "http://127.0.0.1:18080/p/%C3%A9/%7Bid%7D"},
      {"/p/a,b;c:d@e$f&g+h~i", "http://127.0.0.1:18080/p/a,b;c:d@e$f&g+h~i"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(client.GetURL(path), want);
}

// Both failures come from building the request, before any connection. The last case guards the
// host check from the other side: a bracketed IPv6 address is accepted although it contains
// colons.
TEST(ClientTest, RequestsThatCannotBeBuilt) {
  auto bad_method = NewHTTPRequest(base::Context::Background(), "G T", "http://h:1/p");
  ASSERT_FALSE(bad_method);
  EXPECT_EQ(bad_method.error().Text(), "net/http: invalid method \"G T\"");
  auto bad_host = NewHTTPRequest(base::Context::Background(), "GET", "http://a b:1/p");
  ASSERT_FALSE(bad_host);
  EXPECT_EQ(bad_host.error().Text(), "parse \"http://a b:1/p\": invalid character \" \" in host name");
  EXPECT_TRUE(NewHTTPRequest(base::Context::Background(), "GET", "https://[::1]:1/p"));
}

TEST(ClientTest, ClientErrorFromAnErrorBody) {
  struct Case {
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {R"({"message":"x"})", "got 404 error: x"},
      {R"({"message":{"a":[1,2]}})", "got 404 error: {\"a\":[1,2]}"},  // not a text: its JSON
      {R"({"message":null,"other":1})", "got 404 error: "},
      {"null", "got 404 error: "},
      {"[1]", "got 404 error: "},     // not an object: logged, empty message
      {"<html>", "got 404 error: "},  // not JSON
  };
  // The payload is checked for each body, so even an unreadable one must still carry its status of
  // 404.
  for (const auto& c : cases) {
    base::Error e = NewClientErrorFromBody(c.body, 404);
    EXPECT_EQ(e.Text(), c.text) << c.body;
    ASSERT_NE(e.As<ClientError>(), nullptr);
    EXPECT_EQ(e.As<ClientError>()->StatusCode, 404);
  }
}

// A multipart upload runs its form once for the length probe and once for
// each attempt, and the server gets the whole form, chunked.
TEST(ClientTest, MultipartStreamRunsTheFormPerAttempt) {
  TestServer server;
  // Guards bodies and encodings, which the handler fills from a server thread. The test reads them
  // without the lock, but only after the upload has returned.
  std::mutex mu;
  std::vector<std::string> bodies;
  std::vector<std::string> encodings;
  std::atomic<int> calls{0};
  server->Post("/up", [&](const httplib::Request& r, httplib::Response& w) {
    std::lock_guard lock(mu);
    // httplib parses a multipart body into its parts.
    bodies.push_back(r.has_file("name") ? r.get_file_value("name").content : std::string("<missing>"));
    encodings.push_back(r.get_header_value("Transfer-Encoding"));
    // The first call answers 503 to force a retry and the second answers 200, which gives the two
    // attempts counted below.
    w.status = ++calls == 1 ? 503 : 200;
    w.set_content("{}", "application/json");
  });
  server.Start();
  auto client = NewClient(std::make_shared<NullAuthProvider>(), Settings(server.Port()));
  std::atomic<int> forms{0};
  auto answer = client->RequestMultipartStream(base::Context::Background(), "POST", client->GetURL("/up"),
                                               [&](base::http::MultipartWriter& w) -> base::Result<void> {
                                                 ++forms;
                                                 return w.WriteField("name", std::string(100000, 'x'));
                                               });
  ASSERT_TRUE(answer) << answer.error().Text();
  EXPECT_EQ(forms.load(), 3);  // probe + two attempts
  // Must be an ASSERT, since the lines below index both elements.
  ASSERT_EQ(bodies.size(), 2u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing 100000 characters, as EXPECT_EQ
  // would.
  EXPECT_TRUE(bodies[0] == std::string(100000, 'x'));
  EXPECT_TRUE(bodies[1] == bodies[0]);
  EXPECT_EQ(encodings[1], "chunked");
}

// The multipart upload carries the Authorization value too: a 307 or 308
// to another port is refused before any form reaches it.
TEST(ClientTest, MultipartStreamIsNotRedirectedElsewhere) {
  TestServer elsewhere;
  std::atomic<int> reached{0};
  elsewhere->Post("/up", [&](const httplib::Request&, httplib::Response& w) {
    ++reached;
    w.set_content("{}", "application/json");
  });
  elsewhere.Start();
  TestServer server;
  // Read by the handler and changed by the loop below, which sets it before each request, so one
  // server serves both statuses.
  std::atomic<int> redirect{307};
  server->Post("/up", [&](const httplib::Request&, httplib::Response& w) {
    w.status = redirect;
    w.set_header("Location", elsewhere.URL("/up"));
  });
  server.Start();
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    redirect = status;
    auto client = NewClient(std::make_shared<BasicAuthProvider>(config::Client{}), Settings(server.Port()));
    auto answer = client->RequestMultipartStream(
        base::Context::Background(), "POST", client->GetURL("/up"),
        [](base::http::MultipartWriter& w) -> base::Result<void> { return w.WriteField("name", "x"); });
    ASSERT_FALSE(answer);
    // Only the end of the text is pinned: the target URL, its closing quote and the reason for the
    // refusal.
    EXPECT_THAT(answer.error().Text(),
                HasSubstr(elsewhere.URL("/up") + "\": refused to follow a redirect to another scheme, host or port"));
    // The counter is not reset between rounds, so a form that got through on 307 would fail the
    // 308 round as well.
    EXPECT_EQ(reached.load(), 0);
  }
}

// A form that fails part-way ends its attempt before the form is complete,
// and it is not tried again: another attempt would read the changed file
// anew and send it as if whole.
TEST(ClientTest, AFailedFormEndsTheUploadWithoutAnotherAttempt) {
  TestServer server;
  // The handler runs once a body has been read to its end, so a count of zero shows that the
  // cut-off form was not taken for a complete one.
  std::atomic<int> received{0};
  server->Post("/up", [&](const httplib::Request&, httplib::Response& w) {
    ++received;
    w.set_content("{}", "application/json");
  });
  server.Start();
  auto client = NewClient(std::make_shared<NullAuthProvider>(), Settings(server.Port()));
  std::atomic<int> forms{0};
  auto answer = client->RequestMultipartStream(
      base::Context::Background(), "POST", client->GetURL("/up"),
      [&](base::http::MultipartWriter& w) -> base::Result<void> {
        ++forms;
        // The field is written in full first, so the failure comes after the form has already
        // produced 100000 bytes of content.
        if (auto r = w.WriteField("name", std::string(100000, 'x')); !r) return r;
        return base::Fail("failed to copy file content: read /x.csv: file shrank while it was uploaded");
      });
  ASSERT_FALSE(answer);
  // The form's own error must come through unchanged behind the method and URL, so the user sees
  // which file failed and why.
  EXPECT_EQ(answer.error().Text(), "failed to call do: no response, unexpected error: Post \"" + client->GetURL("/up") +
                                       "\": failed to copy file content: read /x.csv: file shrank while it was "
                                       "uploaded");
  // The form fails in the probe run too, yet the upload goes on to one real attempt; it is that
  // attempt's failure which rules out a retry.
  EXPECT_EQ(forms.load(), 2);  // the probe and the one attempt
  EXPECT_EQ(received.load(), 0);
}

}  // namespace
}  // namespace client::api
