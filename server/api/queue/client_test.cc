/*
 * Runs the management client against an in-process HTTP server and compares the raw requests it
 * sends, their order and the error texts it returns. A test first fills the fake broker's answer
 * table, then takes a client bound to that broker's port, calls client methods and reads back what
 * was recorded. A request without a table entry gets 204, which the client takes as success, so
 * the tests list just the answers that matter. The last test needs no server: it compares the
 * quick URL check with the full parser over generated hosts.
 */
#include "server/api/queue/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "base/http/testing.h"
#include "base/http/url.h"

namespace server::api::queue {
namespace {

// One request as the server received it. A header that was not sent is recorded as an empty
// string, which is how the tests check that a header is absent.
struct Seen {
  std::string line;  // "PUT /api/queues/%2F/q1"
  std::string authorization;
  std::string connection;
  std::string content_type;
  std::string body;
};

// A stand-in management API that records every request and answers from a
// table of (method target) -> (status, body); anything else is 204.
class FakeBroker {
 public:
  FakeBroker() {
    // Runs on the server's side while the test thread may be calling Answer or AllSeen, so the
    // lock is held for the whole handler. It captures `this`, so the broker has to stay at one
    // address while it serves.
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      // The target is the undecoded path with its query. That keeps "%2F" apart from "/" and
      // preserves a bare trailing "?", so table keys must spell both exactly as the client sends
      // them.
      const std::string line = req.method + " " + req.target;
      seen_.push_back({line, req.get_header_value("Authorization"), req.get_header_value("Connection"),
                       req.get_header_value("Content-Type"), req.body});
      auto it = answers_.find(line);
      if (it == answers_.end()) {
        res.status = 204;
        return;
      }
      res.status = it->second.first;
      // Locations are looked up only after an answer was found, which is why Redirect fills both
      // maps.
      if (auto loc = locations_.find(line); loc != locations_.end()) {
        // Works on a copy so the stored template still holds "{port}" for the next request. The
        // port is filled in here because it is the running server's own; 6 is the length of
        // "{port}".
        std::string to = loc->second;
        if (auto at = to.find("{port}"); at != std::string::npos) to.replace(at, 6, std::to_string(server_.Port()));
        res.set_header("Location", to);
      }
      res.set_content(it->second.second, "application/json");
    };
    // The same handler serves the four methods the client uses, for every path.
    server_->Get(".*", handle);
    server_->Put(".*", handle);
    server_->Post(".*", handle);
    server_->Delete(".*", handle);
    server_.Start();
  }

  // A second call for the same line replaces its status and body, but a location set by Redirect
  // stays.
  void Answer(const std::string& line, int status, std::string body) {
    std::lock_guard lock(mu_);
    answers_[line] = {status, std::move(body)};
  }
  // Answers `line` with a redirect to `location` ("{port}": its own port).
  void Redirect(const std::string& line, int status, std::string location) {
    std::lock_guard lock(mu_);
    answers_[line] = {status, ""};
    locations_[line] = std::move(location);
  }
  int Port() const { return server_.Port(); }
  // Returns a copy made under the lock, so a test can index it freely while the server keeps
  // running.
  std::vector<Seen> AllSeen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // Takes no lock itself: AllSeen does, and std::mutex must not be locked twice by one thread.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (auto& s : AllSeen()) out.push_back(s.line);
    return out;
  }

  // Builds the client the way a configuration would, with ParseURL called once host, user,
  // password and port are set. The password contains a colon on purpose: in basic credentials only
  // the first colon separates user from password.
  ManagementClient Client() {
    config::MessageQueue mq;
    mq.rabbitmq.Host = "127.0.0.1";
    mq.rabbitmq.User = "admin";
    mq.rabbitmq.Passwd = config::Secret("pa:ss");
    mq.Port = server_.Port();
    EXPECT_TRUE(mq.ParseURL());
    auto c = NewAdminClient(mq);
    EXPECT_TRUE(c);
    return *c;
  }

 private:
  base::http::testing::TestServer server_;
  // Guards the three containers below, which the handler and the test thread share.
  std::mutex mu_;
  std::vector<Seen> seen_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::map<std::string, std::string> locations_;
};

// Characters that would end or split a segment are escaped, as is "%" itself, while ":@=&+$" pass
// unchanged. "." and ".." are escaped whole because a path parser would resolve them as the
// current or parent directory; "..." has no such meaning and stays.
TEST(SegmentTest, NamesAreOnePathSegment) {
  EXPECT_EQ(Segment("local-001"), "local-001");
  EXPECT_EQ(Segment("a/b?c;d,e f%"), "a%2Fb%3Fc%3Bd%2Ce%20f%25");
  EXPECT_EQ(Segment("a:b@c=d&e+f$"), "a:b@c=d&e+f$");
  EXPECT_EQ(Segment(".."), "%2E%2E");
  EXPECT_EQ(Segment("."), "%2E");
  EXPECT_EQ(Segment("..."), "...");
}

TEST(ManagementClientTest, CreateQueueDeclaresThenBindsWithTheRequestsOfTheAPI) {
  FakeBroker fake;
  auto c = fake.Client();
  // An empty routing key falls back to the queue name. The name is escaped in the path ("q%2F1")
  // but sent as it is in the JSON body ("q/1").
  ASSERT_TRUE(c.CreateQueue("q/1", "x1", ""));
  ASSERT_TRUE(c.CreateQueue("q2", "x1", "k2"));
  auto seen = fake.AllSeen();
  // Two calls make two requests each, a PUT and then a POST, so index 3 is the binding of q2.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].line, "PUT /api/queues/%2F/q%2F1");
  EXPECT_EQ(seen[0].body, R"({"type":"","durable":true})");
  EXPECT_EQ(seen[1].line, "POST /api/bindings/%2F/e/x1/q/q%2F1");
  EXPECT_EQ(seen[1].body,
            R"({"source":"x1","vhost":"/","destination":"q/1","destination_type":"queue","routing_key":"q/1",)"
            R"("arguments":{}})");
  EXPECT_EQ(seen[3].body,
            R"({"source":"x1","vhost":"/","destination":"q2","destination_type":"queue","routing_key":"k2",)"
            R"("arguments":{}})");
  for (const auto& s : seen) {
    EXPECT_EQ(s.authorization, "Basic YWRtaW46cGE6c3M=");  // admin:pa:ss
    EXPECT_EQ(s.connection, "close");
    EXPECT_EQ(s.content_type, "application/json");
  }
}

TEST(ManagementClientTest, ExchangeRequests) {
  FakeBroker fake;
  // The answer holds a key the record does not know, "user_who_performed_action", and lacks
  // "message_stats". The expected output below drops the first and writes the second as null.
  fake.Answer("GET /api/exchanges/%2F/x1", 200,
              R"({"name":"x1","vhost":"/","type":"direct","durable":true,"auto_delete":false,"internal":false,)"
              R"("arguments":{},"incoming":[],"outgoing":[],"user_who_performed_action":"u"})");
  fake.Answer("GET /api/exchanges/%2F/x1/bindings/source", 200,
              R"([{"source":"x1","vhost":"/","destination":"a","destination_type":"queue","routing_key":"a",)"
              R"("arguments":{},"properties_key":"a"},{"source":"x1","vhost":"/","destination":"b",)"
              R"("destination_type":"queue","routing_key":"b","arguments":{},"properties_key":"b"}])");
  auto c = fake.Client();

  auto got = c.GetExchange("x1");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(base::json::Marshal(*got, true),
            R"({"name":"x1","vhost":"/","type":"direct","durable":true,"auto_delete":false,"internal":false,)"
            R"("arguments":{},"incoming":[],"outgoing":[],"message_stats":null,"bindings":[)"
            R"({"source":"x1","vhost":"/","destination":"a","destination_type":"queue","routing_key":"a",)"
            R"("arguments":{},"properties_key":"a"},{"source":"x1","vhost":"/","destination":"b",)"
            R"("destination_type":"queue","routing_key":"b","arguments":{},"properties_key":"b"}]})");

  ASSERT_TRUE(c.CreateExchange("x1", "fanout"));
  // Deleting an exchange first reads its bindings, then deletes the queues they lead to (a and b),
  // and the exchange last.
  ASSERT_TRUE(c.DeleteExchange("x1"));
  // The binding goes before the queue, each with its own request.
  ASSERT_TRUE(c.DeleteQueue("q1", "x1"));
  EXPECT_EQ(fake.Lines(), (std::vector<std::string>{
                              "GET /api/exchanges/%2F/x1",
                              "GET /api/exchanges/%2F/x1/bindings/source",
                              "PUT /api/exchanges/%2F/x1",
                              "GET /api/exchanges/%2F/x1/bindings/source",
                              "DELETE /api/queues/%2F/a?",
                              "DELETE /api/queues/%2F/b?",
                              "DELETE /api/exchanges/%2F/x1",
                              "DELETE /api/bindings/%2F/e/x1/q/q1/~",
                              "DELETE /api/queues/%2F/q1?",
                          }));
  EXPECT_EQ(fake.AllSeen()[2].body, R"({"type":"fanout","durable":true})");
  EXPECT_EQ(fake.AllSeen()[0].content_type, "");  // GET carries no content type
}

TEST(ManagementClientTest, ErrorsStopAtTheFirstFailure) {
  FakeBroker fake;
  // Three bound queues, of which the second fails to delete: neither c nor the exchange itself may
  // be requested afterwards.
  fake.Answer("GET /api/exchanges/%2F/x1/bindings/source", 200,
              R"([{"destination":"a","destination_type":"queue"},{"destination":"b","destination_type":"queue"},)"
              R"({"destination":"c","destination_type":"queue"}])");
  // This body is not JSON, so the decoder's complaint takes the place of the broker's error name.
  // The reason stays empty, which leaves the expected text ending in ": ".
  fake.Answer("DELETE /api/queues/%2F/b?", 500, "oops");
  fake.Answer("GET /api/exchanges/%2F/nope", 404, R"({"error":"Object Not Found","reason":"Not Found"})");
  fake.Answer("PUT /api/queues/%2F/q1", 401, R"({"error":"not_authorized"})");
  fake.Answer("POST /api/bindings/%2F/e/x2/q/q2", 400, "");
  fake.Answer("DELETE /api/bindings/%2F/e/x1/q/gone/~", 404, R"({"error":"Object Not Found"})");
  fake.Answer("DELETE /api/queues/%2F/gone?", 404, "");
  auto c = fake.Client();

  auto del = c.DeleteExchange("x1");
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error().Text(),
            "failed to delete a queue: Error 500 (Error 500 from RabbitMQ: invalid character 'o' looking for beginning "
            "of value): ");
  auto get = c.GetExchange("nope");
  ASSERT_FALSE(get);
  EXPECT_EQ(get.error().Text(), "failed to get exchange: Error 404 (Object Not Found): Not Found");
  auto q1 = c.CreateQueue("q1", "x1", "");
  ASSERT_FALSE(q1);
  EXPECT_EQ(q1.error().Text(), "failed to declare queue: Error: API responded with a 401 Unauthorized");
  // Declaring q2 gets the default 204 and only the binding fails. The queue is not deleted again,
  // as the request list below shows.
  auto q2 = c.CreateQueue("q2", "x2", "");
  ASSERT_FALSE(q2);
  EXPECT_EQ(q2.error().Text(), "failed to bind the queue and exchange: Error 400 (Error 400 from RabbitMQ: EOF): ");
  EXPECT_TRUE(c.DeleteQueue("gone", "x1"));  // deleting what is not there succeeds

  EXPECT_EQ(fake.Lines(), (std::vector<std::string>{
                              "GET /api/exchanges/%2F/x1/bindings/source",
                              "DELETE /api/queues/%2F/a?",
                              "DELETE /api/queues/%2F/b?",
                              "GET /api/exchanges/%2F/nope",
                              "PUT /api/queues/%2F/q1",
                              "PUT /api/queues/%2F/q2",
                              "POST /api/bindings/%2F/e/x2/q/q2",
                              "DELETE /api/bindings/%2F/e/x1/q/gone/~",
                              "DELETE /api/queues/%2F/gone?",
                          }));
}

TEST(ManagementClientTest, ABrokerThatIsDownIsATransportError) {
  config::MessageQueue mq;
  mq.rabbitmq.Host = "127.0.0.1";
  // Nothing listens on this port, so the failure comes from connecting and not from an HTTP
  // status.
  mq.Port = base::http::testing::ClosedPort();
  ASSERT_TRUE(mq.ParseURL());
  auto c = NewAdminClient(mq);
  ASSERT_TRUE(c);
  auto r = c->ListQueues();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("/api/queues/%2F\": dial tcp"), std::string::npos) << r.error().Text();
}

// The basic credentials of every request stay with the broker: a redirect
// to another port or host name is refused before anything is sent there;
// one on the broker itself is followed.
TEST(ManagementClientTest, RedirectsElsewhereAreRefused) {
  FakeBroker elsewhere;
  // A client call and the one request of it that gets redirected; `run` reduces the differing
  // result types to success or error.
  struct Op {
    std::string line;
    std::function<base::Result<void>(const ManagementClient&)> run;
  };
  // Covers each of the four HTTP methods. The POST is the second request of CreateQueue, so its
  // PUT must first succeed with the default 204.
  const std::vector<Op> ops = {
      {"GET /api/queues/%2F",
       [](const ManagementClient& c) -> base::Result<void> {
         auto r = c.ListQueues();
         if (!r) return base::Fail(r.error());
         return {};
       }},
      {"PUT /api/exchanges/%2F/x1", [](const ManagementClient& c) { return c.CreateExchange("x1", "topic"); }},
      {"DELETE /api/bindings/%2F/e/x1/q/q1/~", [](const ManagementClient& c) { return c.DeleteQueue("q1", "x1"); }},
      {"POST /api/bindings/%2F/e/x1/q/q1", [](const ManagementClient& c) { return c.CreateQueue("q1", "x1", ""); }},
  };
  const std::string refused = "\": refused to follow a redirect to another scheme, host or port";
  for (const auto& op : ops) {
    const std::string target = op.line.substr(op.line.find(' ') + 1);
    for (int status : {301, 302, 303, 307, 308}) {
      // The first destination differs in port only, the second in host name only. "localhost" may
      // well reach this same broker, yet it counts as another host because names are compared, not
      // addresses.
      for (const std::string& to : {"http://127.0.0.1:" + std::to_string(elsewhere.Port()) + target,
                                    std::string("http://localhost:{port}") + target}) {
        SCOPED_TRACE(op.line + " " + std::to_string(status) + " " + to);
        FakeBroker broker;
        broker.Redirect(op.line, status, to);
        auto r = op.run(broker.Client());
        ASSERT_FALSE(r);
        std::string named = to;
        if (auto at = named.find("{port}"); at != std::string::npos)
          named.replace(at, 6, std::to_string(broker.Port()));
        EXPECT_NE(r.error().Text().find(named + refused), std::string::npos) << r.error().Text();
        // A followed redirect to "localhost" would come back to this broker under the same line
        // and raise the count to 2, something `elsewhere` could not notice.
        size_t redirected = 0;
        for (const auto& l : broker.Lines()) redirected += l == op.line ? 1 : 0;
        EXPECT_EQ(redirected, 1u);
        EXPECT_TRUE(elsewhere.Lines().empty());
      }
    }
  }

  // On the broker itself the redirect is followed, with the credentials.
  FakeBroker broker;
  // The new target has a different query, so it finds its own table entry instead of being
  // redirected again.
  broker.Redirect("GET /api/queues/%2F", 307, "/api/queues/%2F?again");
  broker.Answer("GET /api/queues/%2F?again", 200, "[]");
  ASSERT_TRUE(broker.Client().ListQueues());
  auto seen = broker.AllSeen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].line, "GET /api/queues/%2F?again");
  EXPECT_EQ(seen[1].authorization, seen[0].authorization);
  EXPECT_FALSE(seen[1].authorization.empty());
}

TEST(ManagementClientTest, NewAdminClientRejectsABadURL) {
  config::MessageQueue mq;
  mq.URL = "http://[::1";
  EXPECT_FALSE(NewAdminClient(mq));
}

// NewAdminClient skips the URL parser only for URLs that the parser
// accepts: every short host over an alphabet of the characters that matter
// (names, numbers of each base, dots, hyphens), with ports in and out of
// range, and the ordinary forms.
TEST(ManagementClientTest, PlainHostURLsAreThoseTheParserAccepts) {
  const std::string alphabet = "r1.-_0xa9";
  std::vector<std::string> hosts = {"",      "rabbitmq",  "127.0.0.1", "10.0.0.255",   "256.1.1.1",
                                    "1.2.3", "1.2.3.4.5", "01.2.3.4",  "0x7f.0.0.1",   "rabbit_mq",
                                    "a..b",  ".r",        "r.",        "999999999999", "rabbitmq.example.com"};
  // Holds all strings of the previous length, starting from the empty one. Nine characters and
  // lengths 1 to 4 give 9 + 81 + 729 + 6561 = 7380 hosts besides the 15 listed.
  std::vector<std::string> grow = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const auto& h : grow) {
      for (char c : alphabet) longer.push_back(h + c);
    }
    hosts.insert(hosts.end(), longer.begin(), longer.end());
    grow = std::move(longer);
  }
  int plain = 0;
  for (const auto& host : hosts) {
    for (const std::string port : {"15672", "1", "65535", "0", "65536", "015672", "-1", "99999999999"}) {
      const std::string url = "http://" + host + ":" + port;
      // Only one direction is checked: a URL that is not plain may still be valid, it just has to
      // go through the parser.
      if (!IsPlainHostURL(url)) continue;
      ++plain;
      EXPECT_TRUE(base::http::ParseURL(url)) << url;
    }
  }
  // Without this, a check that refused everything would pass the loop above.
  EXPECT_GT(plain, 1000);
  for (const std::string url : {"http://rabbitmq:15672", "http://127.0.0.1:15672", "http://rabbitmq.example.com:1"}) {
    EXPECT_TRUE(IsPlainHostURL(url)) << url;
  }
  for (const std::string url : {"http://[::1]:15672", "http://u@h:1", "http://a b:1", "http://h:1/", "https://h:1",
                                "http://%41:1", "http://h:", "http://:1", "http://1.2.3.4.5:1", "http://0x7f:1"}) {
    EXPECT_FALSE(IsPlainHostURL(url)) << url;
  }
}

}  // namespace
}  // namespace server::api::queue
