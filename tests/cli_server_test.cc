// Schedules, server tasks, the server's state and single histories through
// morva-cli against the sandbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli_fixture.h"

namespace tests {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Json = nlohmann::json;

// The spaces after the colons matter: the lifecycle test compares the sent body with this text,
// and a body parsed and written again could lose them.
constexpr const char* kTask =
    R"({"lane": "chores", "resource": {"target": "sample", "kind": "testEvaluate", "payload": {"waitSeconds": 300}}})";

TEST_F(CliTest, ServerTaskLifecycle) {
  auto created = Cli({"server-task", "-method", "post", "-data", kTask});
  ASSERT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(created.out, "");
  EXPECT_THAT(created.err, ::testing::Not(HasSubstr("success")));
  // The same queued task is not queued twice.
  EXPECT_EQ(Cli({"server-task", "-method", "post", "-data", kTask}).exit_code, 0);
  // Asking the sandbox directly gives the id, as the post command prints nothing, and shows that
  // two equal posts left one task.
  auto tasks = Json::parse(sandbox_->Call("GET", "/p/server/tasks", "{}").body);
  ASSERT_EQ(tasks.size(), 1u);
  const std::string id = tasks[0]["id"];
  EXPECT_EQ(RequestsTo("/p/server/task")[0]["body"], kTask);  // sent as typed

  auto got = Cli({"server-task", "-id", id});
  ASSERT_EQ(got.exit_code, 0) << got.err;
  // Compared as text because Json sorts object keys on parsing, which would hide the order of the
  // fields.
  EXPECT_THAT(got.out, StartsWith("{\n  \"id\": \"" + id + "\",\n  \"lane\": \"chores\",\n  \"resource\": {\n"));
  EXPECT_THAT(got.out, HasSubstr("\"status\": \"Queued\",\n  \"registeredAt\": "));
  // completedAt is left out of the answer while the task is queued; the canceled task below has
  // it.
  EXPECT_THAT(got.out, ::testing::Not(HasSubstr("completedAt")));

  // Canceling is a sub path chosen by -name, and the task stays readable under its id afterwards.
  EXPECT_EQ(Cli({"server-task", "-name", "cancel", "-method", "post", "-id", id}).exit_code, 0);
  auto canceled = Json::parse(Cli({"server-task", "-id", id}).out);
  EXPECT_EQ(canceled["status"], "Canceled");
  EXPECT_TRUE(canceled.contains("completedAt"));

  // A canceled task is no longer queued: the server refuses to delete it.
  auto del = Cli({"server-task", "-method", "delete", "-id", id});
  EXPECT_EQ(del.exit_code, 1);
  EXPECT_THAT(del.err, HasSubstr("msg=\"failed to delete the task\" err=\"failed to request: got 409 error: "));
}

TEST_F(CliTest, ServerTaskWithAnUnknownKindFailsToDecode) {
  // The task goes in through the sandbox's own path. "CsvBatch" differs from the known csvBatch by
  // one capital, so kinds are matched by exact case.
  sandbox_->Call(
      "POST", "/_sandbox/tasks",
      R"([{"id": "t1", "lane": "chores", "resource": {"target": "x", "kind": "CsvBatch"}, "status": "Queued",)"
      R"( "registeredAt": "2026-01-02T03:04:05Z"}])");
  auto r = Cli({"server-task", "-id", "t1"});
  // The request itself succeeds, yet a kind outside the list fails the whole decode: status 1 and
  // no partial output.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(R"(msg="failed to get the task" err="failed to unmarshal response body: kind should be )"
                               R"(one of [testEvaluate membershipRuleSync csvBatch lifecycleStatusCheck )"
                               R"(lifecycleEntryDelete deletePasswords sweepFiles passwordRetentionSweep )"
                               R"(passwordRetentionSeed]: \"CsvBatch\"")"));
}

TEST_F(CliTest, IdentifiersStayInTheirPathSegment) {
  // Joined unescaped, this id would give /p/server/task/../tasks, which resolves to the list at
  // /p/server/tasks. The 404 and the empty record for that path show that the id stayed one
  // segment.
  auto r = Cli({"server-task", "-id", "../tasks"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("got 404 error"));
  EXPECT_TRUE(RequestsTo("/p/server/tasks").empty());
  Cli({"schedule", "-method", "delete", "-id", "a/b"});
  EXPECT_TRUE(RequestsTo("/p/schedule/a").empty());
}

TEST_F(CliTest, SubPathAndMethodErrors) {
  // out must match exactly, while err is looked for as a part of standard error, so an empty err
  // checks nothing.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Missing flags are named on standard output, with usage text on standard error, while a wrong
  // method, sub path or value is logged on standard error alone. The required line names the full
  // set, as in schedule put, where -id was given and is still listed. Task cancel checks the
  // method before the id, but server-db collection/count asks for its collection and data before
  // it looks at the method. history put is the exception that ends with 0.
  const Case cases[] = {
      {{"server-task"}, 2, "required: -id\n", "server-task -id <task ID>:\n"},
      {{"server-task", "-method", "post"}, 2, "required: -data\n", "-name string"},
      {{"server-task", "-name", "cancel", "-method", "post"}, 2, "required: -id\n", ""},
      {{"server-task", "-name", "cancel"}, 2, "", "msg=\"invalid method\" name=cancel method=get\n"},
      {{"server-task", "-name", "retry"}, 2, "", "msg=\"invalid sub path\" name=retry\n"},
      {{"server-task", "-method", "put", "-id", "x"}, 2, "", "msg=\"invalid method\" name=\"\" method=put\n"},
      {{"schedule"}, 2, "required: -id\n", "Restart the scheduler and re-register all schedules.\n"},
      {{"schedule", "-method", "put", "-id", "x"}, 2, "required: -id, -data\n", ""},
      {{"schedule", "-name", "csv", "-method", "post", "-id", "x"},
       2,
       "required: -id, -scheduletype, -type, -operation, -file\n",
       ""},
      {{"schedule", "-name", "refresh"}, 2, "", "msg=\"invalid method\" name=refresh method=get\n"},
      {{"schedule", "-name", "jobs"}, 2, "", "msg=\"invalid sub path\" name=jobs\n"},
      {{"schedule", "-type", "person"}, 2, "", "invalid value \"person\" for flag -type: invalid entry type: person"},
      {{"server-env"}, 2, "required environment name\n", "server-env -name status:\n"},
      {{"server-login"}, 2, "required sub path name\n", ""},
      {{"server-login", "-name", "sessions"}, 2, "", "msg=\"invalid method\" name=sessions method=get\n"},
      {{"server-login", "-name", "tokens", "-method", "delete"}, 2, "", "msg=\"invalid sub path\" name=tokens\n"},
      {{"history"}, 2, "required id\n", "history -id <history ID>:\n"},
      {{"history", "-method", "post"}, 2, "required data\n", ""},
      {{"history", "-method", "put"}, 0, "", ""},
      {{"histories"}, 2, "required data\n", "histories -data '{}':\n"},
      {{"server-db"}, 2, "required sub path name\n", "server-db -name collections/count:\n"},
      {{"server-db", "-name", "collection/count", "-method", "post"}, 2, "required collection name and data\n", ""},
      {{"server-db", "-name", "collections/count", "-method", "post"},
       2,
       "",
       "msg=\"invalid method\" name=collections/count method=post\n"},
      {{"server-db", "-name", "collection/count", "-collection", "histories", "-data", "{}", "-method", "put"},
       2,
       "",
       "msg=\"invalid method\" name=collection/count method=put\n"},
      {{"server-db", "-name", "tables"}, 2, "", "msg=\"invalid sub path\" name=tables\n"},
      {{"schedules", "-data", R"({"sort": {"direction": "up"}})"},
       2,
       "",
       "msg=\"invalid data\" err=\"direction should be 'asc' or 'desc': up\""},
  };
  for (const Case& c : cases) {
    auto r = Cli(c.args);
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, c.status) << what << r.err;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << what;
  }
  // None of them reached the server, apart from the reports of the Error
  // records.
  for (const auto& line : RequestLines()) EXPECT_EQ(line, "POST /p/history");
}

TEST_F(CliTest, ScheduleLifecycle) {
  const std::string body =
      R"({"scheduleID": "disable-job", "type": "recurring", "interval": "24h", "taskName": "lifeCycleCheckDisableJob"})";
  ASSERT_EQ(Cli({"schedule", "-method", "post", "-data", body}).exit_code, 0);
  auto got = Cli({"schedule", "-id", "disable-job"});
  ASSERT_EQ(got.exit_code, 0) << got.err;
  // Fields left out of the body come back with zero values, the year 1 time and an empty
  // description, and existSchedulerJob and nextRunTime are added by the server.
  EXPECT_THAT(got.out, StartsWith("{\n  \"scheduleID\": \"disable-job\",\n  \"type\": \"recurring\",\n  \"interval\": "
                                  "\"24h\",\n  \"startTime\": \"0001-01-01T00:00:00Z\",\n  \"taskName\": "
                                  "\"lifeCycleCheckDisableJob\",\n  \"description\": \"\",\n  \"existSchedulerJob\": "
                                  "true,\n  \"nextRunTime\": "));

  // The update names one field; the read after it proves the change was stored.
  ASSERT_EQ(Cli({"schedule", "-method", "put", "-id", "disable-job", "-data", R"({"interval": "12h"})"}).exit_code, 0);
  EXPECT_EQ(Json::parse(Cli({"schedule", "-id", "disable-job"}).out)["interval"], "12h");
  EXPECT_EQ(Cli({"schedule", "-name", "refresh", "-method", "post"}).exit_code, 0);
  EXPECT_EQ(RequestsTo("/p/schedule/refresh").size(), 1u);
  EXPECT_EQ(Cli({"schedule", "-method", "delete", "-id", "disable-job"}).exit_code, 0);

  auto gone = Cli({"schedule", "-id", "disable-job"});
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_THAT(gone.err, HasSubstr("msg=\"failed to get the schedule\" err=\"failed to request: got 404 error: "
                                  "schedule not found\""));
  // A body that is not JSON is sent all the same; the server decides.
  auto bad = Cli({"schedule", "-method", "post", "-data", "not json"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr("msg=\"failed to create the schedule\""));
  // back() picks the last post, as the first one to this path created disable-job.
  EXPECT_EQ(RequestsTo("/p/schedule").back()["body"], "not json");
}

TEST_F(CliTest, CsvScheduleSendsOnlyFilledFields) {
  // mkstemp writes the final name over the X characters, so the name must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/morva-sched-XXXXXX";
  ASSERT_NE(mkstemp(tmpl), -1);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(tmpl) << "dn\ncn=a\n";
  auto r = Cli({"schedule", "-name", "csv", "-method", "post", "-id", "nightly", "-scheduletype", "onetime",
                "-starttime", "2030-01-01T00:00:00Z", "-type", "group", "-operation", "delete", "-file", tmpl});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto reqs = RequestsTo("/p/schedule/csv");
  ASSERT_EQ(reqs.size(), 1u);
  std::vector<std::string> names;
  for (auto& p : reqs[0]["multipart"]) names.push_back(p["name"]);
  // No -interval is given, so no empty part is sent for it. The order of the parts is checked too,
  // and the parentheses around the vector keep its commas from splitting the macro's arguments.
  EXPECT_EQ(names, (std::vector<std::string>{"scheduleID", "scheduleType", "startTime", "type", "operation", "file"}));

  auto s = Json::parse(Cli({"schedule", "-id", "nightly"}).out);
  // Two types live side by side: -scheduletype becomes the schedule's own type, and -type, the
  // kind of entry, goes under params.
  EXPECT_EQ(s["type"], "onetime");
  // A one-time schedule runs next at its start time.
  EXPECT_EQ(s["nextRunTime"], "2030-01-01T00:00:00Z");
  EXPECT_EQ(s["params"]["type"], "group");
  EXPECT_EQ(s["params"]["operation"], "delete");
  // substr(5) drops "/tmp/", five characters, as the file name alone is kept and not its
  // directory.
  EXPECT_EQ(s["params"]["fileName"], std::string(tmpl).substr(5));
  // An update of a CSV schedule takes JSON from -data instead of a file, and here turns the
  // one-time schedule into a recurring one.
  ASSERT_EQ(Cli({"schedule", "-name", "csv", "-method", "put", "-id", "nightly", "-data",
                 R"({"type": "recurring", "interval": "24h"})"})
                .exit_code,
            0);
  EXPECT_EQ(Json::parse(Cli({"schedule", "-id", "nightly"}).out)["type"], "recurring");
  std::remove(tmpl);
}

TEST_F(CliTest, ServerEnvStatusMovesOnRestart) {
  auto first = Cli({"server-env", "-name", "status"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  Json a = Json::parse(first.out);
  // The answer holds startedAt and nothing else; the restart is seen by comparing it between two
  // reads.
  ASSERT_EQ(a.size(), 1u);
  sandbox_->Call("POST", "/_sandbox/restart");
  Json b = Json::parse(Cli({"server-env", "-name", "status"}).out);
  EXPECT_NE(a["startedAt"], b["startedAt"]);

  // ldap is a known name without an implementation, which is told apart from an unknown name such
  // as rabbitmq by the error text.
  auto ldap = Cli({"server-env", "-name", "ldap"});
  EXPECT_EQ(ldap.exit_code, 1);
  EXPECT_THAT(ldap.err, HasSubstr("msg=\"failed to get server environment\" err=\"not implemented\"\n"));
  auto other = Cli({"server-env", "-name", "rabbitmq"});
  EXPECT_THAT(other.err, HasSubstr("err=\"unsupported name: rabbitmq\"\n"));
}

TEST_F(CliTest, ServerLoginDeletesSessions) {
  auto r = Cli({"server-login", "-name", "sessions", "-method", "delete"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The symbols are spelled as UTF-8 bytes. The space after \xA8 also ends the escape, which would
  // otherwise take the d of "deleted" as one more hex digit.
  EXPECT_EQ(r.out, "\xF0\x9F\x92\xA8 deleted all login sessions successfully \xF0\x9F\xA7\xB9\n");
  EXPECT_EQ(RequestsTo("/p/server/login/sessions")[0]["method"], "DELETE");
}

TEST_F(CliTest, HistoryCreateThenGet) {
  auto posted = Cli(
      {"history", "-method", "post", "-data",
       R"({"type": "Internal", "result": "Failed", "failedType": "ClientFailed", "message": "m", "detail": {"k": 1}})"});
  ASSERT_EQ(posted.exit_code, 0) << posted.err;
  EXPECT_EQ(posted.out, "");
  auto all = sandbox_->Histories();
  ASSERT_EQ(all.size(), 1u);
  // The id is given by the server, as the posted record has none.
  const std::string id = all[0]["id"];
  auto got = Cli({"history", "-id", id});
  ASSERT_EQ(got.exit_code, 0);
  EXPECT_EQ(Json::parse(got.out)["detail"], Json({{"k", 1}}));
  // A record that does not exist: status 1 and nothing of its own.
  auto missing = Cli({"history", "-id", "000000000000000000000000"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(missing.err, ::testing::Not(HasSubstr("level=ERROR")));

  auto bad = Cli({"history", "-method", "post", "-data", "{"});
  // Unlike the body of a schedule, a history is decoded before it is sent, so broken JSON is a
  // usage error with status 2.
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_THAT(bad.err, HasSubstr("msg=\"invalid data\""));
}

TEST_F(CliTest, ServerDBCounts) {
  Cli({"history", "-method", "post", "-data",
       R"({"type": "Internal", "result": "Failed", "failedType": "ClientFailed", "message": "m"})"});
  auto all = Cli({"server-db", "-name", "collections/count"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  // The elapsed time differs between runs, so the text before it and the unit at its end are all
  // that is compared.
  EXPECT_THAT(all.out, StartsWith("{\n  \"histories\": 1,\n  \"schedules\": 0,\n  \"tasks\": 0\n}\n\nelapsed: "));
  EXPECT_THAT(all.out, ::testing::EndsWith("s\n"));
  auto sent = RequestsTo("/p/server/db/collections/count");
  EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()),
            Json::parse(R"({"skip":0,"limit":500,"sort":{"key":"dummy","direction":"asc"},"query":null})"));
  // Data replaces the defaults as a whole, and the sort stays fixed.
  ASSERT_EQ(Cli({"server-db", "-name", "collections/count", "-data",
                 R"({"skip": 1, "sort": {"key": "name", "direction": "desc"}})"})
                .exit_code,
            0);
  // limit drops from 500 to 0 because the given data is not merged with the defaults, and the sort
  // asked for, name desc, is overwritten by the fixed one.
  EXPECT_EQ(Json::parse(RequestsTo("/p/server/db/collections/count")[1]["body"].get<std::string>()),
            Json::parse(R"({"skip":1,"limit":0,"sort":{"key":"dummy","direction":"asc"},"query":null})"));

  // Records are counted by the value of the field: the one history has the result Failed, which
  // gives "Failed": 1.
  auto grouped = Cli({"server-db", "-name", "collection/count", "-collection", "histories", "-data",
                      R"({"fields": ["result"], "index": "_id_", "query": {"result": "Failed"}})"});
  ASSERT_EQ(grouped.exit_code, 0) << grouped.err;
  EXPECT_THAT(grouped.out, StartsWith("{\n  \"Failed\": 1\n}\n\nelapsed: "));

  auto missing = Cli({"server-db", "-name", "collection/count", "-collection", "nothing", "-data",
                      R"({"fields": ["result"], "index": "_id_"})"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("msg=\"failed to get collection count\" err=\"failed to request: got 404 error: "
                                     "collection not found\" elapsed="));
}

TEST_F(CliTest, ListsUseTheirDefaultSort) {
  ASSERT_EQ(Cli({"server-task", "-method", "post", "-data", kTask}).exit_code, 0);
  auto tasks = Cli({"server-tasks"});
  ASSERT_EQ(tasks.exit_code, 0) << tasks.err;
  EXPECT_EQ(Json::parse(tasks.out).size(), 1u);
  // The sort is read from the request sent, because a single task cannot show an order.
  EXPECT_EQ(Json::parse(RequestsTo("/p/server/tasks")[0]["body"].get<std::string>())["sort"],
            Json({{"key", "registeredAt"}, {"direction", "desc"}}));

  // Made in the order b, a, c, so a list in order of creation, or its reverse c, a, b, could not
  // pass for one sorted by id.
  for (const char* id : {"b", "a", "c"}) {
    Cli({"schedule", "-method", "post", "-data",
         std::string(R"({"scheduleID": ")") + id + R"(", "type": "recurring", "interval": "1h", "taskName": "t"})"});
  }
  auto ids = [](const std::string& out) {
    std::vector<std::string> v;
    for (auto& s : Json::parse(out)) v.push_back(s["scheduleID"]);
    return v;
  };
  EXPECT_EQ(ids(Cli({"schedules"}).out), (std::vector<std::string>{"a", "b", "c"}));
  // Sorted down to c, b, a and then cut to two.
  EXPECT_EQ(ids(Cli({"schedules", "-data", R"({"sort": {"key": "scheduleID", "direction": "desc"}, "limit": 2})"}).out),
            (std::vector<std::string>{"c", "b"}));

  Cli({"history", "-method", "post", "-data",
       R"({"type": "Internal", "result": "Failed", "failedType": "ClientFailed", "message": "first"})"});
  Cli({"history", "-method", "post", "-data",
       R"({"type": "Internal", "result": "Failed", "failedType": "ClientFailed", "message": "second"})"});
  auto hs = Json::parse(Cli({"histories", "-data", R"({"query": {"type": "Internal"}})"}).out);
  ASSERT_EQ(hs.size(), 2u);
  // Without a sort in the data the newest record comes first.
  EXPECT_EQ(hs[0]["message"], "second");

  // A server refusing the list: the Error line of schedules; nothing of its
  // own for histories.
  sandbox_->SetFaults(Json::array({{{"path", "/p/schedules"}, {"answers", {{{"status", 400}}}}},
                                   {{"path", "/p/histories"}, {"answers", {{{"status", 400}}}}}}));
  auto s = Cli({"schedules"});
  EXPECT_EQ(s.exit_code, 1);
  EXPECT_THAT(s.err, HasSubstr("msg=\"failed to get schedules\""));
  auto h = Cli({"histories", "-data", "{}"});
  EXPECT_EQ(h.exit_code, 1);
  EXPECT_EQ(h.out, "");
}

}  // namespace
}  // namespace tests
