// The wharfie program against a real RabbitMQ broker with the management
// plugin (scripts/start-rabbitmq): what each command leaves at the broker,
// what it prints and logs, and its exit status. Every test works on names
// of its own, so the tests may run side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

// The test servers bring httplib with the switches the library was built with.
#include "tests/support/hostile.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/http/url.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"

namespace tests::wharfie {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
using support::RunResult;

// The program under test. The build must define the macro as a string, and the tests start this
// path both directly and through bash and script.
const std::string kBin = WHARFIE_BIN;
// These credentials also go into AMQP URLs for amqp-publish without any escaping, so they must
// stay free of characters with a meaning in a URL, such as "@", ":" or "/".
constexpr char kUser[] = "wharfie";
constexpr char kPassword[] = "wharfie-test";
// BrokerEnv does not pass this port on. The program reaches the same one by its own default, and
// some expected log texts spell it out, so a change here has to be made there too.
constexpr int kManagementPort = 15672;

// Gives just the settings the program cannot do without, as a new map for each call, so a test can
// change its copy without touching another's.
support::Env BrokerEnv() {
  return {{"RABBITMQ_HOST", "127.0.0.1:5672"}, {"RABBITMQ_USER", kUser}, {"RABBITMQ_PASSWORD", kPassword}};
}

// The management API, for looking at the broker behind wharfie's back.
class Broker {
 public:
  // Building the client opens no connection yet; the first request does. The credentials set here
  // go with every request of this object.
  Broker() : http_("127.0.0.1", kManagementPort) {
    http_.set_basic_auth(kUser, kPassword);
    http_.set_connection_timeout(5);
  }
  // A result without a response converts to false, so an unreachable broker and a refused login (a
  // status other than 200) both count as not up.
  bool Up() {
    auto r = http_.Get("/api/whoami");
    return r && r->status == 200;
  }
  // The answer's JSON, or null for 404.
  Json Get(const std::string& path) {
    // No answer at all also gives null, so a test that expects null to mean "deleted" relies on
    // the broker still being reachable. The path is sent as given: callers escape what needs it.
    auto r = http_.Get(path.c_str());
    if (!r || r->status == 404) return nullptr;
    // Statuses other than 404 are not told apart here; a body that is not JSON makes parse throw,
    // which fails the running test.
    return Json::parse(r->body);
  }
  // The vhost "/" has to be written %2F to stay one path segment. The name is inserted unescaped,
  // which holds for the fixture's names of letters, digits and hyphens.
  Json Queue(const std::string& name) { return Get("/api/queues/%2F/" + name); }
  Json Exchange(const std::string& name) { return Get("/api/exchanges/%2F/" + name); }
  // Bindings from exchange to queue.
  Json Bindings(const std::string& exchange, const std::string& queue) {
    // The answer is an array with one element per binding, which is why the tests look at element
    // 0 when they expect a single one.
    return Get("/api/bindings/%2F/e/" + exchange + "/q/" + queue);
  }
  // Takes up to 10 messages off the queue.
  Json TakeMessages(const std::string& queue) {
    // ack_requeue_false makes the broker drop what it hands out, so a second call does not return
    // the same messages. With encoding auto a payload that is valid UTF-8 arrives as plain text
    // and can be compared directly.
    auto r = http_.Post(("/api/queues/%2F/" + queue + "/get").c_str(),
                        R"({"count":10,"ackmode":"ack_requeue_false","encoding":"auto"})", "application/json");
    // Null means the call failed, an empty array that the queue had nothing ready. Callers depend
    // on the difference.
    if (!r || r->status != 200) return nullptr;
    return Json::parse(r->body);
  }
  // The result is ignored on purpose of cleanup: TearDown also calls this for queues a test has
  // deleted or never created, and a 404 is fine then.
  void DeleteQueue(const std::string& name) { http_.Delete(("/api/queues/%2F/" + name).c_str()); }
  void CloseConnection(const std::string& name) {
    // The broker passes this text on to the closed client, and SubscribeFailsWhenTheBrokerEndsIt
    // expects it word for word in the program's error.
    httplib::Headers reason{{"X-Reason", "closed by a test"}};
    // Connection names come from the broker and hold characters such as spaces and ">", so unlike
    // queue names they must be escaped.
    http_.Delete(("/api/connections/" + base::http::PathEscape(name)).c_str(), reason);
  }
  // A user of the management API with every permission on the vhost "/".
  bool AddUser(const std::string& name, const std::string& password) {
    // The user has to exist before permissions can be given to it, so the order of the two
    // requests matters. The management tag admits it to the HTTP API; the permissions let it
    // configure, write and read.
    auto u = http_.Put(("/api/users/" + base::http::PathEscape(name)).c_str(),
                       Json{{"password", password}, {"tags", "management"}}.dump(), "application/json");
    auto p = http_.Put(("/api/permissions/%2F/" + base::http::PathEscape(name)).c_str(),
                       R"({"configure":".*","write":".*","read":".*"})", "application/json");
    // Creating answers 201 and updating 204, so anything below 300 counts. Both requests must have
    // been answered.
    return u && u->status < 300 && p && p->status < 300;
  }
  void DeleteUser(const std::string& name) { http_.Delete(("/api/users/" + base::http::PathEscape(name)).c_str()); }
  void DeleteExchange(const std::string& name) { http_.Delete(("/api/exchanges/%2F/" + name).c_str()); }
  // Binds exchange `destination` to exchange `source` with routing key `key`.
  bool BindExchanges(const std::string& source, const std::string& destination, const std::string& key) {
    // The second "/e/" in the path makes the destination an exchange; Bindings uses "/q/" in that
    // place for a queue.
    auto r = http_.Post(("/api/bindings/%2F/e/" + source + "/e/" + destination).c_str(),
                        Json{{"routing_key", key}}.dump(), "application/json");
    return r && r->status < 300;
  }

 private:
  httplib::Client http_;
};

// Gives a test its own name prefix, a client for checking the broker directly, and removal of the
// names it registered. GoogleTest builds a new object for each test, so the lists start empty.
class WharfieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp keeps the test body from running. TearDown still runs,
    // but with empty lists it has nothing to delete.
    if (!broker_.Up()) {
      const char* ci = std::getenv("CI");
      // Under CI a missing broker must fail, since skipped tests would let the run pass with
      // nothing checked. Only the exact value "true" counts; with "1" the tests are skipped.
      if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << "no RabbitMQ management API on 127.0.0.1:15672 (scripts/start-rabbitmq)";
      }
      GTEST_SKIP() << "no RabbitMQ broker on 127.0.0.1 (run scripts/start-rabbitmq)";
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id separates test programs running at once, the test name separates tests within
    // one. Process 4242 running ExportThenImport gets "wt-4242-ExportThenImport-".
    prefix_ = "wt-" + std::to_string(getpid()) + "-" + info->name() + "-";
  }
  void TearDown() override {
    // This runs after a failed ASSERT too, so an aborted test leaves none of its registered names
    // at the broker.
    for (const auto& q : queues_) broker_.DeleteQueue(q);
    for (const auto& x : exchanges_) broker_.DeleteExchange(x);
  }

  // A queue or exchange name of this test, removed afterwards.
  std::string QueueName(const std::string& n) { return queues_.emplace_back(prefix_ + n); }
  // Only records the name and creates nothing. Register a name before the command that creates it,
  // so that a failure in between is still cleaned up. emplace_back returns the stored element,
  // which is copied out.
  std::string ExchangeName(const std::string& n) { return exchanges_.emplace_back(prefix_ + n); }

  // Runs the program to its end with the broker's settings. For a program that must keep running,
  // the tests use RunningProcess instead.
  RunResult Wharfie(std::vector<std::string> args, support::Env extra = {}) {
    support::Env env = BrokerEnv();
    // Assignment, not insertion: an entry in extra replaces the broker's own, which is how tests
    // pass a wrong password or another host.
    for (auto& [k, v] : extra) env[k] = v;
    return support::Run(kBin, std::move(args), env);
  }

  // Waits until the running program's standard error holds `text`.
  static bool WaitForLog(support::RunningProcess& p, const std::string& text) {
    // At most 300 polls 100 ms apart, about 30 seconds, well inside the 60 seconds the subscribers
    // are started with. A program that has ended early is not noticed, so then the whole wait
    // passes before false is returned.
    for (int i = 0; i < 300; ++i) {
      if (p.ErrorsSoFar().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  Broker broker_;
  std::string prefix_;
  std::vector<std::string> queues_;
  std::vector<std::string> exchanges_;
};

TEST_F(WharfieTest, SettingsAreReadBeforeAnyCommand) {
  // Only the user is missing here, so the error has one possible name to report.
  RunResult r = support::Run(kBin, {"export"}, {{"RABBITMQ_PASSWORD", "x"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr(R"(level=ERROR)"));
  EXPECT_THAT(r.err,
              HasSubstr(R"(msg="failed to set: env: required environment variable \"RABBITMQ_USER\" is not set")"));
  EXPECT_EQ(r.out, "");

  // Both required settings are present, so reading gets as far as the port. The message is itself
  // a quoted log value, hence the backslashes before the inner quotes in the raw string.
  r = support::Run(kBin, {"get-queue", "-name", "q"},
                   {{"RABBITMQ_USER", "u"}, {"RABBITMQ_PASSWORD", "p"}, {"WHARFIE_PORT", "abc"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr(R"(parse error on field \"Port\" of type \"int\")"));

  // Help, the built-in commands, a command's -h and an empty command line
  // read them first too; -version and the top-level -h do not.
  for (const auto& args : {std::vector<std::string>{"help"}, std::vector<std::string>{"commands"},
                           std::vector<std::string>{"flags", "export"}, std::vector<std::string>{"publish", "-h"},
                           std::vector<std::string>{}}) {
    // Adds the arguments to a failure's report, since the same checks run for five command lines.
    SCOPED_TRACE(::testing::PrintToString(args));
    r = support::Run(kBin, args, {{"RABBITMQ_PASSWORD", "x"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // Together with the EndsWith below this shows that the log line is all there is on standard
    // error: no usage text stands before or after it.
    EXPECT_THAT(r.err, ::testing::StartsWith("time="));
    EXPECT_THAT(r.err, ::testing::EndsWith(
                           R"(msg="failed to set: env: required environment variable \"RABBITMQ_USER\" is not set")"
                           "\n"));
    r = support::Run(kBin, args, {{"RABBITMQ_USER", "u"}, {"RABBITMQ_PASSWORD", "p"}, {"WHARFIE_PORT", "abc"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(R"(parse error on field \"Port\" of type \"int\")"));
  }
  // No settings are passed here, so success shows that this path does not need them.
  r = support::Run(kBin, {"-version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, ::testing::StartsWith("revision: "));
  r = support::Run(kBin, {"-h"});
  EXPECT_EQ(r.exit_code, 0);
  // The top-level -h writes the command list to standard error, while the help command writes it
  // to standard output. Both exit with 0.
  EXPECT_THAT(r.err, HasSubstr("\tsubscribe        subscribe messages\n"));
  // With the settings, help answers as usual.
  r = Wharfie({"help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("\tsubscribe        subscribe messages\n"));
  r = Wharfie({"publish", "-h"});
  // A command's own -h exits with 2, the same status as a usage error, and not with 0 like the
  // top-level one.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, ::testing::StartsWith("publish -exchange test-morva -queue myqueue -jobid xxx:\n"));
  r = Wharfie({"commands"});
  EXPECT_EQ(r.exit_code, 0);
  // The whole list is compared, so a new command must be added here: the three built-in ones come
  // first, then the others in alphabetical order.
  EXPECT_EQ(r.out,
            "help\nflags\ncommands\ncreate-exchange\ncreate-queue\ndelete-exchange\ndelete-queue\nexport\n"
            "get-exchange\nget-queue\nimport\npublish\nsubscribe\n");

  // A password no other text contains makes the search below conclusive. The broker refuses it, so
  // the command fails, but only after the settings have been logged.
  r = Wharfie({"-verbose", "get-queue", "-name", prefix_ + "none"}, {{"RABBITMQ_PASSWORD", "t0p-s3cret"}});
  EXPECT_EQ(r.exit_code, 1);
  // The url is made from the host setting with its AMQP port 5672 replaced by the management port
  // 15672.
  EXPECT_THAT(r.err, HasSubstr(R"(msg="message-queue config" url=http://127.0.0.1:15672 host=127.0.0.1:5672 )"
                               R"(username=wharfie)"));
  EXPECT_THAT(r.err, Not(HasSubstr("t0p-s3cret")));
}

TEST_F(WharfieTest, MissingRequiredFlagsAreUsageErrors) {
  // The message is expected on standard output and has to match exactly. The usage goes to
  // standard error, where a telling fragment is enough.
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string usage;
  };
  // Every case lacks at least one required flag. A flag given with an empty value counts as
  // missing, as the get-exchange case shows, and commands that need two flags name both even if
  // one is there.
  const Case cases[] = {
      {{"create-exchange", "-name", "x"}, "required name and type", "create-exchange -name morva -type direct:\n"},
      {{"create-queue", "-name", "q"}, "required name and exchange", "create-queue -name local-001 -exchange morva\n"},
      {{"delete-exchange"}, "required name", "delete-exchange -name morva:\n"},
      {{"delete-queue", "-name", "q1"}, "required name and exchange", "  Delete a queue with the binding.\n"},
      {{"get-exchange", "-name", ""}, "required name", "get-exchange -name morva:\n"},
      {{"get-queue"}, "required name", "get-queue -name local-001\n  Get a queue info.\n"},
      {{"import"}, "required path", "  -path value\n    \tpath to export.json\n"},
      {{"publish", "-exchange", "x"},
       "required exchange and queue",
       "  -type string\n    \toperation type (default \"UserAdded\")\n"},
      {{"subscribe"}, "required queue name", "subscribe -name myqueue:\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Wharfie(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_EQ(r.out, c.message + "\n") << c.args[0];
    EXPECT_THAT(r.err, HasSubstr(c.usage)) << c.args[0];
  }
  RunResult missing = Wharfie({"import", "-path", "/nonexistent/missing.json"});
  // The file's existence is checked while the flags are parsed, so this is a usage error with
  // status 2. A file that exists but cannot be imported gives status 1 instead. The system's
  // reason after the colon is left open.
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_THAT(missing.err, HasSubstr(R"(invalid value "/nonexistent/missing.json" for flag -path: )"));
}

// Follows one exchange and two queues from creation to deletion, checking after each step both
// what the program reports and what the broker holds. Later steps build on earlier ones, so the
// exit statuses they need are ASSERTs.
TEST_F(WharfieTest, ExchangesAndQueuesAtTheBroker) {
  const std::string x = ExchangeName("x");
  const std::string q1 = QueueName("q1");
  const std::string q2 = QueueName("q2");

  RunResult r = Wharfie({"create-exchange", "-name", x, "-type", "topic"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"created the given exchange\" name=" + x + " type=topic\n"));
  Json ex = broker_.Exchange(x);
  ASSERT_FALSE(ex.is_null());
  EXPECT_EQ(ex["type"], "topic");
  EXPECT_EQ(ex["durable"], true);
  EXPECT_EQ(ex["auto_delete"], false);

  // Without -routeKey the queue is bound under its own name; the next command gives a key of its
  // own. The two bindings checked below show the difference.
  ASSERT_EQ(Wharfie({"create-queue", "-name", q1, "-exchange", x}).exit_code, 0);
  r = Wharfie({"create-queue", "-name", q2, "-exchange", x, "-routeKey", "k2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"created the given queue\" name=" + q2 + " exchange=" + x + " routekey=k2\n"));
  EXPECT_EQ(broker_.Queue(q1)["durable"], true);
  EXPECT_EQ(broker_.Bindings(x, q1)[0]["routing_key"], q1);
  EXPECT_EQ(broker_.Bindings(x, q2)[0]["routing_key"], "k2");

  r = Wharfie({"get-exchange", "-name", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"got the given exchange\" name=" + x + "\n"));
  // Compared as text because a parsed object would hide what matters here: nlohmann::json sorts
  // its keys, and the indentation would be gone.
  EXPECT_THAT(r.out,
              ::testing::StartsWith("{\n  \"name\": \"" + x + "\",\n  \"vhost\": \"/\",\n  \"type\": \"topic\""));
  Json shown = Json::parse(r.out);
  // One binding for each of the two queues. The broker's built-in binding of a queue to the
  // default exchange has another source and does not appear.
  ASSERT_EQ(shown["bindings"].size(), 2u);
  EXPECT_EQ(shown["bindings"][0]["source"], x);
  EXPECT_EQ(shown["bindings"][0]["destination_type"], "queue");

  r = Wharfie({"get-queue", "-name", q1});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Unlike get-exchange, this command puts its JSON on standard error, right after the log line,
  // and leaves standard output empty.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("msg=\"got the given queue\"\n{\n  \"name\": \"" + q1 + "\",\n"));

  r = Wharfie({"delete-queue", "-name", q1, "-exchange", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"deleted the given queue with the binding\" name=" + q1 + " exchange=" + x));
  EXPECT_TRUE(broker_.Queue(q1).is_null());
  // Deleting it again succeeds: there is nothing left to delete.
  EXPECT_EQ(Wharfie({"delete-queue", "-name", q1, "-exchange", x}).exit_code, 0);

  // Deleting the exchange takes its bound queues with it.
  r = Wharfie({"delete-exchange", "-name", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"deleted the given exchange with bound queues\" name=" + x));
  // q1 was deleted earlier, so q2, still bound at this point, is the one that shows bound queues
  // going with their exchange.
  EXPECT_TRUE(broker_.Queue(q2).is_null());
  EXPECT_TRUE(broker_.Exchange(x).is_null());
}

// The bindings of an exchange may lead to other exchanges: those name
// exchanges, and a queue of the same name is not deleted with the exchange.
TEST_F(WharfieTest, DeleteExchangeDeletesOnlyBoundQueues) {
  const std::string x = ExchangeName("x");
  const std::string other = ExchangeName("other");
  const std::string q = QueueName("q");
  // An exchange bound to x, and a queue of the same name bound elsewhere
  // and holding a message.
  const std::string twin = ExchangeName("twin");
  // Both helpers put the same prefix in front, so exchange and queue really share one name.
  // Calling both registers the name in both lists, and TearDown removes both objects.
  ASSERT_EQ(twin, QueueName("twin"));
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-exchange", "-name", other, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-exchange", "-name", twin, "-type", "fanout"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
  // With no -routeKey given, the queue is bound to other under its own name, which is the key the
  // publish below relies on.
  ASSERT_EQ(Wharfie({"create-queue", "-name", twin, "-exchange", other}).exit_code, 0);
  // This binding's destination is an exchange with the queue's name. Deleting by destination name
  // without looking at its type would remove the queue.
  ASSERT_TRUE(broker_.BindExchanges(x, twin, "k"));
  // Here the routing key is the queue's name, so a deletion that went by routing key would hit the
  // queue as well.
  ASSERT_TRUE(broker_.BindExchanges(x, other, twin));
  ASSERT_EQ(Wharfie({"publish", "-exchange", other, "-queue", twin, "-jobid", "kept"}).exit_code, 0);
  // One binding leads to the queue q and two lead to the exchanges twin and other. Checked before
  // the deletion, so that the test cannot pass because a binding was not made.
  ASSERT_EQ(Json::parse(Wharfie({"get-exchange", "-name", x}).out)["bindings"].size(), 3u);

  RunResult r = Wharfie({"delete-exchange", "-name", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=\"deleted the given exchange with bound queues\" name=" + x));
  EXPECT_TRUE(broker_.Exchange(x).is_null());
  EXPECT_TRUE(broker_.Queue(q).is_null());
  // The exchanges it was bound to, and the queue that shares a name with
  // one of them, stay with the message.
  EXPECT_FALSE(broker_.Exchange(twin).is_null());
  EXPECT_FALSE(broker_.Exchange(other).is_null());
  // Getting the message back shows more than a queue of that name would: one deleted and declared
  // again would be empty.
  Json kept = broker_.TakeMessages(twin);
  ASSERT_EQ(kept.size(), 1u) << kept.dump();
  EXPECT_THAT(kept[0]["payload"].get<std::string>(), HasSubstr(R"("JobID":"kept")"));
}

// The HTTP library (libcurl and the libraries behind it) is loaded by the
// first call of the management API, not at start: the dynamic loader's
// LD_DEBUG=libs trace names every library it loads.
TEST_F(WharfieTest, OnlyTheManagementAPILoadsTheHTTPLibrary) {
  // The loader writes this trace to standard error by default, so it ends up in r.err among the
  // program's own log lines.
  const support::Env trace = {{"LD_DEBUG", "libs"}};
  auto loads_curl = [](const RunResult& r) { return r.err.find("libcurl.so") != std::string::npos; };
  RunResult r = support::Run(kBin, {"-version"}, trace);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(loads_curl(r)) << r.err;
  // amq.direct is declared by the broker itself, and the key leads to no queue, so this publish
  // leaves nothing to clean up.
  r = Wharfie({"publish", "-exchange", "amq.direct", "-queue", prefix_ + "nobody"}, trace);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Shows that the run got as far as a confirmed message over AMQP; a run that failed early would
  // not load the library either.
  EXPECT_THAT(r.err, HasSubstr("msg=\"sent a message\""));
  EXPECT_FALSE(loads_curl(r)) << r.err;

  const std::string q = QueueName("q");
  r = Wharfie({"create-queue", "-name", q, "-exchange", "amq.direct"}, trace);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The counterpart of the two checks above: it shows that the trace does name the library when it
  // is loaded, so its absence there means something.
  EXPECT_TRUE(loads_curl(r));
  EXPECT_FALSE(broker_.Queue(q).is_null());
}

// A management URL that is not a URL ends every command at start, the
// commands that never call the management API included, with the URL
// parser's reason.
TEST(WharfieStartTest, AManagementURLThatIsNoURLEndsTheRun) {
  // A plain TEST without the fixture: the program ends before it contacts a broker, so this runs
  // where there is none.
  struct Case {
    std::string host, port, err;
  };
  // The URL is made from the host setting and the management port, so a fault in either shows. The
  // last host is a good one, but 70000 lies above the limit of 65535.
  const Case cases[] = {
      {"a b:5672", "15672", R"(invalid character \" \" in host name)"},
      {":5672", "15672", "No host part in the URL"},
      {"[::1]:5672", "15672", "Port number was not a decimal number between 0 and 65535"},
      {"rabbitmq:5672", "70000", "Port number was not a decimal number between 0 and 65535"},
  };
  for (const auto& c : cases) {
    // publish works over AMQP and get-queue over the management API; both must stop with the same
    // error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"publish", "-exchange", "x", "-queue", "q"},
                                                 std::vector<std::string>{"get-queue", "-name", "q"}}) {
      RunResult r = support::Run(
          kBin, args,
          {{"RABBITMQ_HOST", c.host}, {"WHARFIE_PORT", c.port}, {"RABBITMQ_USER", "u"}, {"RABBITMQ_PASSWORD", "p"}});
      EXPECT_EQ(r.exit_code, 1) << c.host << " " << args[0];
      EXPECT_THAT(r.err, HasSubstr("level=ERROR"));
      // The closing quote and line end belong to the expected text, so nothing may follow the
      // parser's reason.
      EXPECT_THAT(r.err, HasSubstr(" msg=\"failed to create client: " + c.err + "\"\n")) << c.host << " " << args[0];
    }
  }
}

TEST_F(WharfieTest, FailuresAtTheBroker) {
  // Registered although it should never exist: one command below tries to create it with a wrong
  // password, and TearDown would remove it if that succeeded.
  const std::string x = ExchangeName("missing");
  RunResult r = Wharfie({"get-exchange", "-name", x});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to run get-exchange\" name=" + x +
                               " err=\"failed to get exchange: Error 404 (Object Not Found): Not Found\"\n"));

  r = Wharfie({"get-queue", "-name", x});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to run get-queue\" name=" + x + " err=\"Error 404 (Object Not Found)"));

  // Binding to an exchange that does not exist leaves the declared queue.
  const std::string q = QueueName("q");
  // The command declares the queue first and binds it second, and a failed bind does not undo the
  // declaration. The check of the broker below pins this, and the later commands use this queue.
  r = Wharfie({"create-queue", "-name", q, "-exchange", x});
  EXPECT_EQ(r.exit_code, 1);
  // The log shows the key as it was given, empty, not the queue name that would take its place in
  // the binding.
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to run create-queue\" name=" + q + " exchange=" + x +
                               " routekey=\"\" err=\"failed to bind the queue and exchange: Error 404 ("));
  EXPECT_FALSE(broker_.Queue(q).is_null());

  r = Wharfie({"create-exchange", "-name", ExchangeName("bad"), "-type", "nosuchtype"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to declare exchange: Error 400 ("));

  r = Wharfie({"create-exchange", "-name", x, "-type", "direct"}, {{"RABBITMQ_PASSWORD", "wrong"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to declare exchange: Error: API responded with a 401 Unauthorized\""));
  // This searches for the password itself: neither the refusal nor the logged settings may contain
  // it.
  EXPECT_THAT(r.err, Not(HasSubstr("wrong")));

  // The same wrong password over AMQP, where the refusal comes while the connection is set up.
  // This error carries the settings, so here the masking is visible.
  r = Wharfie({"publish", "-exchange", "amq.direct", "-queue", q}, {{"RABBITMQ_PASSWORD", "wrong"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to create producer\" err=\"failed to create session: failed to dial: "));
  EXPECT_THAT(r.err, HasSubstr("cfg.rabbitmq.Passwd=*** cfg.managementPort=15672"));
  EXPECT_THAT(r.err, Not(HasSubstr("wrong")));

  // A broker that is not there: the errors come at once.
  support::Env down = {{"RABBITMQ_HOST", "127.0.0.1:1"}, {"WHARFIE_PORT", "1"}};
  // export uses the management API and subscribe uses AMQP, which is why down moves both ports to
  // 1.
  r = Wharfie({"export"}, down);
  EXPECT_EQ(r.exit_code, 1);
  // The URL is quoted inside a value that is quoted too, so its quotes appear with backslashes.
  // The text after "dial tcp" is left open.
  EXPECT_THAT(r.err,
              HasSubstr("msg=\"failed to run export\" err=\"Get \\\"http://127.0.0.1:1/api/queues/%2F\\\": dial tcp"));
  r = Wharfie({"subscribe", "-name", q}, down);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to create session: failed to dial: dial tcp 127.0.0.1:1: "));
}

// Pins the message byte for byte as it lies in the queue, then separates a message no queue takes,
// which succeeds, from one sent to an exchange that does not exist, which fails.
TEST_F(WharfieTest, PublishSendsTheJobMessageWithConfirmation) {
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);

  // The queue name is used as the routing key. create-queue bound the queue under its own name, so
  // the message arrives there.
  RunResult r = Wharfie({"publish", "-exchange", x, "-queue", q, "-jobid", "J1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The mask appears even though no password was given, so the log does not tell whether there was
  // one.
  EXPECT_THAT(r.err, HasSubstr("msg=\"sent a message\" exchange=" + x + " queue=" + q + " jobid=J1 password=***\n"));
  r = Wharfie({"publish", "-exchange", x, "-queue", q, "-jobid", "J<2>", "-type", "UserDeleted", "-password", "pw&1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("pw&1")));

  Json got = broker_.TakeMessages(q);
  ASSERT_EQ(got.size(), 2u) << got.dump();
  // The part both messages share. Payloads are compared as text, so field order counts, and so
  // does null as opposed to an empty list or a missing field.
  const std::string entry =
      R"("entry":{"dn":"","attributes":null,"operationalAttributes":{"entryUUID":"","createTimestamp":null,)"
      R"("modifyTimestamp":null},"updatedAt":"0001-01-01T00:00:00Z","exclusion":false})";
  // With no -type given the type is UserAdded, and DestinationID carries the queue name.
  EXPECT_EQ(got[0]["payload"], R"({"JobID":"J1","DestinationID":")" + q +
                                   R"(","Notification":{"id":"","type":"UserAdded","primaryID":"",)" + entry +
                                   R"(,"password":"","member":null}})");
  EXPECT_EQ(got[1]["payload"], R"({"JobID":"J\u003c2\u003e","DestinationID":")" + q +
                                   R"(","Notification":{"id":"","type":"UserDeleted","primaryID":"",)" + entry +
                                   R"(,"password":"pw\u00261","member":null}})");
  for (const auto& m : got) {
    // delivery_mode 2 marks a persistent message. The whole object is compared, so any further
    // property would fail the test.
    EXPECT_EQ(m["properties"], Json::parse(R"({"content_type":"text/plain","delivery_mode":2})"));
    EXPECT_EQ(m["routing_key"], q);
    EXPECT_EQ(m["exchange"], x);
  }

  // No queue takes it, yet the broker confirms it.
  EXPECT_EQ(Wharfie({"publish", "-exchange", x, "-queue", prefix_ + "nobody"}).exit_code, 0);

  // Publishing to an exchange that does not exist makes the broker close the channel, so the
  // confirmation the program waits for does not come. The password must stay masked in this error
  // too.
  r = Wharfie({"publish", "-exchange", prefix_ + "nowhere", "-queue", q, "-jobid", "J3", "-password", "s3"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to publish\" err=\"failed to publish a message, or cannot get ok/ack "
                               "response\" exchange=" +
                               prefix_ + "nowhere queue=" + q + " type=UserAdded jobid=J3 password=***\n"));
}

TEST_F(WharfieTest, SubscribeAcknowledgesOnlyJSONObjects) {
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
  const std::string url = std::string("amqp://") + kUser + ":" + kPassword + "@127.0.0.1:5672";
  // publish can send only job messages, so arbitrary bodies go in through the amqp-publish tool,
  // which must be installed. One is an object, one is no JSON at all, and one is valid JSON but
  // not an object.
  for (const std::string body : {R"({"b":1,"a":"x"})", "plain text", R"([1,2])"}) {
    ASSERT_EQ(support::Run("amqp-publish", {"-u", url, "-e", x, "-r", q, "-b", body}).exit_code, 0);
  }

  auto sub = support::RunningProcess::Start(kBin, {"subscribe", "-name", q}, BrokerEnv(), "", std::chrono::seconds(60));
  // The keys come out sorted, a before b, although the body has b first.
  ASSERT_TRUE(WaitForLog(*sub, "msg=\"received a message\" msg=\"map[a:x b:1]\"\n")) << sub->ErrorsSoFar();
  // The array was sent last and the queue delivers in order, so once it is logged all three have
  // been handled and the program may be stopped. The value has no space and so stands without
  // quotes, unlike "plain text" below.
  ASSERT_TRUE(WaitForLog(*sub, "body=[1,2]\n")) << sub->ErrorsSoFar();
  EXPECT_THAT(sub->ErrorsSoFar(), HasSubstr("level=ERROR"));
  EXPECT_THAT(sub->ErrorsSoFar(), HasSubstr("msg=\"failed to unmarshal\" err=\"invalid character 'p' looking for "
                                            "beginning of value\" body=\"plain text\"\n"));
  EXPECT_THAT(sub->ErrorsSoFar(),
              HasSubstr("err=\"json: cannot unmarshal array into Go value of type map[string]interface {}\""));
  // The program has to end before the queue is looked at: while its channel is open the broker
  // holds the unacknowledged messages for it, and TakeMessages would find nothing.
  sub->Signal(SIGTERM);
  sub->Wait();

  // The two it could not read were never acknowledged: the broker has them
  // back, once it has handled the closed channel (which may come just after
  // the program has ended).
  Json left = Json::array();
  // Up to 100 tries, about ten seconds. Taking removes messages, so those that come back at
  // different moments are gathered in left across the rounds.
  for (int i = 0; i < 100 && left.size() < 2; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Json got = broker_.TakeMessages(q);
    // A failed call gives null and is skipped, so the next round can try again.
    if (got.is_array()) left.insert(left.end(), got.begin(), got.end());
  }
  // Also shows that the object was acknowledged: otherwise it would have come back as well, ahead
  // of these two.
  ASSERT_EQ(left.size(), 2u) << left.dump();
  EXPECT_EQ(left[0]["payload"], "plain text");
  EXPECT_EQ(left[1]["payload"], "[1,2]");

  // This name is not registered, because nothing creates it: subscribe does not declare the queue
  // it reads.
  RunResult missing = Wharfie({"subscribe", "-name", prefix_ + "none"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("msg=\"failed to subscribe\" err=\"failed to consume: Exception (404) Reason: "));
}

TEST_F(WharfieTest, SubscribeMasksPasswords) {
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
  // The first of two messages: a job message, where the password sits in a field of the nested
  // Notification.
  ASSERT_EQ(Wharfie({"publish", "-exchange", x, "-queue", q, "-jobid", "J1", "-password", "s3cr3t-1"}).exit_code, 0);
  const std::string url = std::string("amqp://") + kUser + ":" + kPassword + "@127.0.0.1:5672";
  // The second has the key in capitals at the top, and with one capital inside a list, where its
  // value is a number. The key "passwords" only resembles it and must keep its value.
  ASSERT_EQ(support::Run("amqp-publish", {"-u", url, "-e", x, "-r", q, "-b",
                                          R"({"PASSWORD":"s3cr3t-2","list":[{"Password":7}],"passwords":"kept"})"})
                .exit_code,
            0);

  auto sub = support::RunningProcess::Start(kBin, {"subscribe", "-name", q}, BrokerEnv(), "", std::chrono::seconds(60));
  // This text ends the second message's line, so by then both messages have been logged.
  ASSERT_TRUE(WaitForLog(*sub, "passwords:kept]")) << sub->ErrorsSoFar();
  sub->Signal(SIGTERM);
  RunResult end = sub->Wait();
  // Only the job message can match this, since the other message has no key "password" in all
  // lower case.
  EXPECT_THAT(end.err, HasSubstr(" password:*** "));
  // Capitals sort before small letters, which puts PASSWORD first. The number 7 is masked like a
  // string.
  EXPECT_THAT(end.err, HasSubstr("msg=\"map[PASSWORD:*** list:[map[Password:***]] passwords:kept]\"\n"));
  // Both passwords begin with this text, so one search covers the two messages.
  EXPECT_THAT(end.err, Not(HasSubstr("s3cr3t")));
}

// Subscribe runs until stopped; a broker or operator that ends it is a
// failure.
TEST_F(WharfieTest, SubscribeFailsWhenTheBrokerEndsIt) {
  const std::string x = ExchangeName("x");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  struct Case {
    std::string what;
    // Ends the subscription from outside. Each case uses one of the two names and ignores the
    // other.
    std::function<void(const std::string& queue, const std::string& connection)> end;
    std::string err;
  };
  // A deleted queue cancels just the consumer, a closed connection takes everything with it. The
  // program has to name the cause in both cases.
  const Case cases[] = {
      {"queue deleted", [&](const std::string& q, const std::string&) { broker_.DeleteQueue(q); },
       "err=\"the delivery stream ended: the broker cancelled the consumer\""},
      {"connection closed by an operator",
       [&](const std::string&, const std::string& connection) { broker_.CloseConnection(connection); },
       "err=\"the delivery stream ended: Exception (320) Reason: \\\"CONNECTION_FORCED - closed by a test\\\"\""},
  };
  for (const auto& c : cases) {
    // The first five letters give "queue" and "conne", which need no escaping in a URL. A new case
    // must differ within those letters, or it shares a queue name with another.
    const std::string q = QueueName(c.what.substr(0, 5));
    ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
    auto sub =
        support::RunningProcess::Start(kBin, {"subscribe", "-name", q}, BrokerEnv(), "", std::chrono::seconds(60));
    // The consumer's connection, once the broker's statistics show it.
    std::string connection;
    // The broker's statistics lag behind, so this polls for up to about 30 seconds. It also makes
    // sure that the consumer is in place: ending things earlier would make the program fail in
    // another way.
    for (int i = 0; i < 300 && connection.empty(); ++i) {
      Json consumers = broker_.Get("/api/queues/%2F/" + q).value("consumer_details", Json::array());
      // channel_details can also be an empty array while the statistics are incomplete, and
      // value() throws on anything but an object.
      if (consumers.is_array() && !consumers.empty() && consumers[0]["channel_details"].is_object()) {
        connection = consumers[0]["channel_details"].value("connection_name", "");
      }
      if (connection.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(connection.empty()) << c.what;
    c.end(q, connection);
    // No signal is sent: the program has to end by itself, and its status 1 is part of what is
    // tested.
    RunResult end = sub->Wait();
    EXPECT_EQ(end.exit_code, 1) << c.what << end.err;
    EXPECT_THAT(end.err, HasSubstr("level=ERROR")) << c.what;
    EXPECT_THAT(end.err, HasSubstr("msg=\"failed to subscribe\" " + c.err + " cfg.rabbitmq.Host=")) << c.what;
    EXPECT_THAT(end.err, Not(HasSubstr("level=WARN"))) << c.what;
  }
}

// Any user and password the management API takes work for AMQP too: they
// reach the broker as they are, with no URL between.
TEST_F(WharfieTest, CredentialsWithAnyCharacters) {
  // Contains a non-ASCII letter, "@", "/" and the literal text "%2F", which would be cut or
  // decoded if they passed through a URL. The process id keeps runs apart.
  const std::string user = "wharfie-" + std::to_string(getpid()) + "-\u00fc@x%2F/y";
  const std::string password = "p@ss:w%rd/\u00e9?#&";
  // TearDown does not know about this user; only the last line of the test removes it. The checks
  // after this one are therefore EXPECTs, because a failing ASSERT would return before the
  // removal.
  ASSERT_TRUE(broker_.AddUser(user, password));
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  support::Env creds = {{"RABBITMQ_USER", user}, {"RABBITMQ_PASSWORD", password}};
  RunResult r = Wharfie({"create-exchange", "-name", x, "-type", "direct"}, creds);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Wharfie({"create-queue", "-name", q, "-exchange", x}, creds);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = Wharfie({"publish", "-exchange", x, "-queue", q, "-jobid", "J1"}, creds);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Started directly rather than through the Wharfie helper, so the settings have to be complete
  // here.
  auto sub = support::RunningProcess::Start(
      kBin, {"subscribe", "-name", q},
      {{"RABBITMQ_HOST", "127.0.0.1:5672"}, {"RABBITMQ_USER", user}, {"RABBITMQ_PASSWORD", password}}, "",
      std::chrono::seconds(60));
  EXPECT_TRUE(WaitForLog(*sub, "JobID:J1")) << sub->ErrorsSoFar();
  sub->Signal(SIGTERM);
  sub->Wait();
  // The wrong password still fails.
  creds["RABBITMQ_PASSWORD"] = password + "x";
  // Without this check the successes above would also fit a broker that takes any password.
  r = Wharfie({"publish", "-exchange", x, "-queue", q}, creds);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to create producer\" err=\"failed to create session: failed to dial: "));
  broker_.DeleteUser(user);
}

TEST_F(WharfieTest, ExportThenImport) {
  const std::string x = ExchangeName("x");
  const std::string a = QueueName("a");
  const std::string b = QueueName("b");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", a, "-exchange", x}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", b, "-exchange", x}).exit_code, 0);

  RunResult r = Wharfie({"export"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.front(), '[');
  EXPECT_EQ(r.out.back(), ']');  // compact, no line end
  EXPECT_EQ(r.out.find('\n'), std::string::npos);
  Json exported = Json::parse(r.out);
  Json ours = Json::array();
  // The export covers queues beyond this test's own, such as those of tests running beside it, so
  // its two are picked out by name before anything is counted.
  for (const auto& q : exported) {
    if (q["name"] == a || q["name"] == b) ours.push_back(q);
  }
  ASSERT_EQ(ours.size(), 2u) << r.out;
  EXPECT_EQ(ours[0]["durable"], true);
  EXPECT_EQ(ours[0]["vhost"], "/");

  // Into a fresh state: the queues and the exchange are gone.
  broker_.DeleteQueue(a);
  broker_.DeleteQueue(b);
  broker_.DeleteExchange(x);
  const auto file = std::filesystem::temp_directory_path() / (prefix_ + "export.json");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program reads it.
  std::ofstream(file) << ours.dump();
  // Only the queues are in the file. The exchange is named on the command line, gets the default
  // type direct, and each queue is bound to it under its own name.
  r = Wharfie({"import", "-path", file.string(), "-exchange", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=created exchange=" + x + " type=direct\n"));
  EXPECT_THAT(r.err, HasSubstr("msg=created queue=" + a + "\n"));
  // The text stops at "state=" because the value depends on the broker at that moment.
  EXPECT_THAT(r.err, HasSubstr("msg=got queue=" + b + " type=classic durable=true state="));
  EXPECT_EQ(broker_.Exchange(x)["type"], "direct");
  EXPECT_EQ(broker_.Bindings(x, a)[0]["routing_key"], a);
  EXPECT_EQ(broker_.Bindings(x, b)[0]["routing_key"], b);

  // Again: the exchange is there and the queues are declared once more.
  r = Wharfie({"import", "-path", file.string(), "-exchange", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // An exchange that is already there is not reported as created, and the import still succeeds,
  // so it can be repeated.
  EXPECT_THAT(r.err, Not(HasSubstr("msg=created exchange=")));
  std::filesystem::remove(file);
}

// A command whose result is output must fail when that output cannot be written, even if its work
// at the broker went well. Which stream carries the result differs between commands, so each
// stream is broken in turn.
TEST_F(WharfieTest, LostOutputFailsTheRun) {
  using support::Stream;
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
  auto run = [&](std::vector<std::string> args, Stream out, Stream err) {
    return support::RunWithStreams(kBin, std::move(args), BrokerEnv(), out, err);
  };
  for (const auto& [target, text] : support::HostileStreams()) {
    SCOPED_TRACE(text);
    // The text for the lost stream comes from the support library along with the stream, so the
    // loop covers every kind it offers.
    const std::string lost = std::string("write /dev/stdout: ") + text;
    // export reports the loss itself, once; with standard output closed its
    // queue list must not go into its own connection to the broker either.
    RunResult r = run({"export"}, target, Stream::kCollected);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(" msg=\"failed to write bytes\" err=\"" + lost + "\"\n"));
    // The first and the last occurrence are at the same place, so the loss is not reported a
    // second time at exit.
    EXPECT_EQ(r.err.find("level=ERROR"), r.err.rfind("level=ERROR")) << r.err;
    r = run({"get-exchange", "-name", x}, target, Stream::kCollected);
    EXPECT_EQ(r.exit_code, 1);
    // The success is logged before the output is found to be lost, so this record and the error
    // both appear.
    EXPECT_THAT(r.err, HasSubstr("msg=\"got the given exchange\""));
    EXPECT_THAT(r.err, HasSubstr(" msg=\"" + lost + "\"\n"));
    r = run({"help"}, target, Stream::kCollected);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(" msg=\"" + lost + "\"\n"));
    // get-queue's result is the record on standard error.
    r = run({"get-queue", "-name", q}, Stream::kCollected, target);
    // Standard error is the broken stream here, so the exit status is the only thing left that can
    // tell of the loss.
    EXPECT_EQ(r.exit_code, 1);
    // The reverse: get-queue writes nothing to standard output, so a broken one must not make it
    // fail.
    r = run({"get-queue", "-name", q}, target, Stream::kCollected);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The JSON follows the log line, so parsing starts at the first brace.
    EXPECT_EQ(Json::parse(r.err.substr(r.err.find('{')))["name"], q);
    // Log lines are no result: create-queue's outcome is at the broker.
    r = run({"create-queue", "-name", q, "-exchange", x}, Stream::kCollected, target);
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST_F(WharfieTest, SubscribeWithStandardErrorClosedKeepsItsConnection) {
  const std::string x = ExchangeName("x");
  const std::string q = QueueName("q");
  ASSERT_EQ(Wharfie({"create-exchange", "-name", x, "-type", "direct"}).exit_code, 0);
  ASSERT_EQ(Wharfie({"create-queue", "-name", q, "-exchange", x}).exit_code, 0);
  ASSERT_EQ(Wharfie({"publish", "-exchange", x, "-queue", q, "-jobid", "J1"}).exit_code, 0);
  // The shell closes descriptor 2, and exec then replaces it with the program, so the signal below
  // reaches the program and not a shell. A new descriptor takes the lowest free number, so a
  // connection could otherwise become number 2.
  auto sub =
      support::RunningProcess::Start("/bin/bash", {"-c", "exec \"$0\" \"$@\" 2>&-", kBin, "subscribe", "-name", q},
                                     BrokerEnv(), "", std::chrono::seconds(60));
  // The message is taken and acknowledged (a log line written into the
  // AMQP connection would break it, and the broker would keep the message),
  // and the consumer stays.
  bool consumed = false;
  for (int i = 0; i < 300 && !consumed; ++i) {
    Json queue = broker_.Queue(q);
    // The messages count includes those delivered but not yet acknowledged, so zero means that the
    // message was acknowledged. One consumer means the connection has survived. Either field may
    // be absent until the statistics catch up.
    consumed =
        queue.is_object() && queue.value("consumers", 0) == 1 && queue.contains("messages") && queue["messages"] == 0;
    if (!consumed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(consumed) << broker_.Queue(q).dump();
  // An empty array and not null: the call itself worked and found nothing.
  EXPECT_EQ(broker_.TakeMessages(q), Json::array());
  sub->Signal(SIGTERM);
  sub->Wait();
}

TEST_F(WharfieTest, ImportRejectsABadFileBeforeTouchingTheBroker) {
  const std::string x = ExchangeName("x");
  const std::string a = QueueName("a");
  const auto file = std::filesystem::temp_directory_path() / (prefix_ + "bad.json");
  struct Case {
    std::string content;
    std::string err;
  };
  // In the first two cases the first entry is good and only the second is bad, so declaring queues
  // while reading would leave a behind. Entries are counted from 0, which makes the empty name
  // "queue 1".
  const Case cases[] = {
      {R"([{"name":")" + a + R"("},{"name":"z","auto_delete":"yes"}])", "err=\"Unknown value of auto_delete\""},
      {R"([{"name":")" + a + R"("},{"name":""}])", "err=\"queue 1 has an empty name\""},
      {"[{", "err=\"unexpected end of JSON input\""},
  };
  for (const auto& c : cases) {
    // Opening the stream cuts the file to nothing first, so each case replaces the one before.
    std::ofstream(file) << c.content;
    RunResult r = Wharfie({"import", "-path", file.string(), "-exchange", x});
    EXPECT_EQ(r.exit_code, 1) << c.content;
    EXPECT_THAT(r.err, HasSubstr("msg=\"failed to unmarshal as json\" " + c.err)) << c.content;
  }
  std::filesystem::remove(file);
  // Checked once after all the cases: none of them may have created the exchange or the queue.
  EXPECT_TRUE(broker_.Exchange(x).is_null());
  EXPECT_TRUE(broker_.Queue(a).is_null());

  // Tolerant readings pass.
  std::ofstream(file) << R"([{"name":")" + a +
                             R"(","auto_delete":"undefined","owner_pid_details":{"peer_port":"undefined"},)"
                             R"("consumer_details":[{"channel_details":[]}]}])";
  // -excType replaces the default type direct, which the broker's answer below confirms.
  RunResult r = Wharfie({"import", "-path", file.string(), "-exchange", x, "-excType", "fanout"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(broker_.Exchange(x)["type"], "fanout");
  EXPECT_FALSE(broker_.Queue(a).is_null());
  std::filesystem::remove(file);
}

// Each path is one that must be refused before any content is imported. The exchange is named in
// every run so that its absence at the end shows that none of them got that far.
TEST_F(WharfieTest, ImportReadsOnlyARegularFileOfBoundedSize) {
  const std::string x = ExchangeName("x");
  const auto dir = std::filesystem::temp_directory_path() / (prefix_ + "dir");
  std::filesystem::create_directory(dir);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir / "link").string();
  // The link is followed, so it is refused for what it points to, but the error gives the path as
  // it was typed.
  std::filesystem::create_symlink(dir, link);
  // Sparse: one byte past the limit costs no disk.
  const std::string big = (dir / "big.json").string();
  std::ofstream{big};
  // 256 << 20 is 268435456, the limit named in the expected error. The added byte makes this the
  // smallest size that is refused.
  std::filesystem::resize_file(big, (256 << 20) + 1);
  struct Case {
    std::string path, err;
  };
  const Case cases[] = {
      {dir.string(), "is a directory"},
      {link, "is a directory"},
      {fifo, "not a regular file"},         // no writer: reading it would wait forever
      {"/dev/zero", "not a regular file"},  // would never end
      {big, "definitions file larger than 268435456 bytes"},
  };
  for (const auto& c : cases) {
    RunResult r = Wharfie({"import", "-path", c.path, "-exchange", x});
    EXPECT_EQ(r.exit_code, 1) << c.path;
    // The oversized file is a regular one and opens without trouble; its size is refused on
    // reading. The other paths are already refused on opening.
    const std::string op = c.path == big ? "read " : "open ";
    EXPECT_THAT(r.err, HasSubstr("msg=\"failed to read the file\" path=" + c.path + " err=\"" + op + c.path + ": " +
                                 c.err + "\"\n"));
  }
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(broker_.Exchange(x).is_null());
}

// On a terminal the import counts its queues on one line that each log
// line erases first; redirected, or turned off, nothing of it shows.
TEST_F(WharfieTest, ImportShowsProgressOnlyOnATerminal) {
  const std::string x = ExchangeName("x");
  const std::string a = QueueName("a");
  const std::string b = QueueName("b");
  const auto file = std::filesystem::temp_directory_path() / (prefix_ + "queues.json");
  // Each inner list becomes an object with only a name, which is enough for an import; the other
  // fields are optional.
  std::ofstream(file) << Json::array({{{"name", a}}, {{"name", b}}}).dump();
  const std::string command = kBin + " import -path " + file.string() + " -exchange " + x;
  // script(1) runs the command with a pseudo-terminal as its standard error.
  auto on_terminal = [&](support::Env extra) {
    support::Env env = BrokerEnv();
    for (auto& [k, v] : extra) env[k] = v;
    // -c runs the command, -e passes its exit status on, -q leaves out script's own messages and
    // -f writes output at once; the copy goes to /dev/null. What the terminal shows arrives on
    // standard output, so the checks below read r.out.
    return support::Run("script", {"-qefc", command, "/dev/null"}, env);
  };

  RunResult r = on_terminal({});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // "\r" goes back to the start of the line and "\x1b[K" erases it. The count begins at 0 of 2,
  // before the first queue is done.
  EXPECT_THAT(r.out, HasSubstr("\r\x1b[Kimport: 0 of 2 (0%)"));
  // Every log line starts on an erased line and is whole.
  EXPECT_THAT(r.out, HasSubstr("\r\x1b[Ktime="));
  // The terminal turns each line end into "\r\n", which is why this text differs from the one in
  // ExportThenImport.
  EXPECT_THAT(r.out, HasSubstr("msg=created queue=" + a + "\r\n"));
  EXPECT_THAT(r.out, HasSubstr("msg=got queue=" + b + " type=classic durable=true state="));
  // Erased at the end: the terminal is left on a clean line.
  EXPECT_TRUE(r.out.ends_with("\r\x1b[K")) << r.out;

  // Either setting alone must turn the display off, although standard error is still a terminal in
  // both runs.
  for (const auto& off : {support::Env{{"NO_PROGRESS", "1"}}, support::Env{{"TERM", "dumb"}}}) {
    r = on_terminal(off);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("\x1b["))) << off.begin()->first;
  }
  r = Wharfie({"import", "-path", file.string(), "-exchange", x});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("\x1b[")));
  // The escape sequences could be missing while the count itself was still printed, so its text is
  // searched for separately.
  EXPECT_THAT(r.err, Not(HasSubstr("import:")));
  std::filesystem::remove(file);
}

// A stop signal ends every phase of a run against a broker that does not
// play along; none of these needs a real broker.
TEST(WharfieStopTest, SignalEndsEveryPhase) {
  // The two "connecting" cases aim at this port, so that the signal arrives while the connection
  // is still being made.
  base::http::testing::FullListener unaccepting;
  // Keeps an accepted connection open without answering, so the program gets past connecting and
  // then waits for a reply.
  support::Stage silent([](const std::string&, int fd) { support::HoldSilently(fd); });
  support::SilentFifo fifo;
  // Each case sets the port of the side it tests and puts 1 on the side its command does not use.
  auto env = [](int amqp_port, int management_port) {
    return support::Env{{"RABBITMQ_HOST", "127.0.0.1:" + std::to_string(amqp_port)},
                        {"RABBITMQ_USER", "u"},
                        {"RABBITMQ_PASSWORD", "p"},
                        {"WHARFIE_PORT", std::to_string(management_port)}};
  };
  // These phases give the test nothing to observe, so it waits half a second and takes the phase
  // as reached.
  auto pause = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  };
  struct Case {
    std::string phase;
    std::vector<std::string> args;
    support::Env env;
    std::function<bool()> ready;  // false: the phase was not reached
    bool must_reach;
  };
  // The cases cover connecting and waiting for an answer, over both the management API and AMQP,
  // and then a read from a FIFO.
  const std::vector<Case> cases = {
      {"management API connecting", {"get-queue", "-name", "q"}, env(1, unaccepting.Port()), pause, true},
      {"management API silent",
       {"get-queue", "-name", "q"},
       env(1, silent.Port()),
       [&] { return silent.WaitFor("GET /api/queues/"); },
       true},
      {"AMQP connecting", {"subscribe", "-name", "q"}, env(unaccepting.Port(), 1), pause, true},
      {"AMQP silent", {"publish", "-exchange", "x", "-queue", "q"}, env(silent.Port(), 1), pause, true},
      // A check that takes only regular files may refuse the FIFO first.
      {"reading an input that blocks",
       {"import", "-path", fifo.Path()},
       env(1, 1),
       [&] { return fifo.WaitForReader(std::chrono::seconds(3)); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    auto p = support::RunningProcess::Start(kBin, c.args, c.env, "", std::chrono::seconds(30));
    // The signal must wait for this: sent earlier, it could end the program during its start and
    // the phase would go untested.
    const bool reached = c.ready();
    // In the FIFO case the program may have refused the file and ended already. That is accepted,
    // and the checks below hold for it as well.
    if (c.must_reach) {
      ASSERT_TRUE(reached);
    }
    p->Signal(SIGTERM);
    RunResult r = p->Wait();
    // Shows that the program ended on its own or by the signal, and not because the 30 seconds it
    // was given ran out.
    EXPECT_FALSE(r.timed_out);
    // Only success is ruled out, since the phases need not share one exit status.
    EXPECT_NE(r.exit_code, 0);
  }
}

}  // namespace
}  // namespace tests::wharfie
