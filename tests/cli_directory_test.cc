// The directory commands against the sandbox's directory: what they send,
// print and log, and the bad inputs that send nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "tests/cli_fixture.h"
#include "tests/support/hostile.h"
#include "tests/support/temp_dir.h"

namespace tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// Runs the command-line client against a sandbox directory server and compares what it prints and
// logs, and its exit code, with the requests the sandbox recorded. The tests that need entries
// call Populate first, which creates them through the client itself, so a broken create command
// fails those tests too. Ok runs commands that must succeed, while Cli is called directly where a
// failure or the log text matters. Sandbox state and its request record build up within a test, so
// steps depend on the ones before them, and LastBody must be read before another command hits the
// same path.
const char kPeople[] = "ou=People,dc=example,dc=com";
const char kAdmins[] = "cn=admins,ou=Groups,dc=example,dc=com";
const char kAlice[] = "uid=alice,ou=People,dc=example,dc=com";

class DirectoryTest : public CliTest {
 protected:
  // Runs a command that must succeed; returns its standard output.
  std::string Ok(std::vector<std::string> args) {
    // Failures are recorded with EXPECT because gtest's fatal assertions cannot be used in a
    // function that returns a value. After a failure the caller goes on with whatever was printed,
    // so a Json::parse around this call may throw as well. args must hold at least the command
    // name, since args[0] is read for the message.
    auto r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << " " << (args.size() > 2 ? args.back() : "") << "\n" << r.err;
    return r.out;
  }

  // Creates the OU, a group and two users.
  void Populate() {
    // Creation order matters: EntryRoundTrip takes the first request to /p/user as alice and the
    // last as bob. No ou=Groups entry is created, so the group's parent does not have to exist for
    // the next command to succeed.
    Ok({"ou", "-method", "post", "-data", R"({"dn":"ou=People,dc=example,dc=com","attributes":{"ou":["People"]}})"});
    Ok({"group", "-method", "post", "-data",
        R"({"dn":"cn=admins,ou=Groups,dc=example,dc=com","attributes":{"cn":["admins"]}})"});
    // The DN and the attribute name are deliberately written with upper-case types and spaces
    // after the commas, so that EntryRoundTrip can check what the client makes of them.
    Ok({"user", "-method", "post", "-data",
        R"({"dn":"UID=alice, OU=People, DC=example, DC=com","attributes":{"UID":["alice"],"cn":["Alice"]}})"});
    Ok({"user", "-method", "post", "-data",
        R"({"dn":"uid=bob,ou=People,dc=example,dc=com","attributes":{"uid":["bob"],"cn":["Bob"]}})"});
  }

  // The sandbox records a body as a string inside its own JSON, hence the second parse. With no
  // request to the path the result is JSON null, which keeps back() from being called on an empty
  // list and makes a comparison with a real body fail.
  Json LastBody(const std::string& path) {
    auto reqs = RequestsTo(path);
    if (reqs.empty()) return nullptr;
    return Json::parse(reqs.back()["body"].get<std::string>());
  }
};

TEST_F(DirectoryTest, EntryRoundTrip) {
  Populate();
  // The creation went out with a canonical DN and lower-cased names.
  Json created = LastBody("/p/user");
  EXPECT_EQ(created["dn"], "uid=bob,ou=People,dc=example,dc=com");
  auto posts = RequestsTo("/p/user");
  // Index 0 is alice only while Populate is the sole source of requests to /p/user; a user command
  // added above would shift it.
  Json alice = Json::parse(posts[0]["body"].get<std::string>());
  EXPECT_EQ(alice["dn"], kAlice);
  // In nlohmann's brace syntax a list of pairs that start with strings becomes an object and
  // {"alice"} a one-element array, so this reads {"uid":["alice"],"cn":["Alice"]}.
  EXPECT_EQ(alice["attributes"], Json({{"uid", {"alice"}}, {"cn", {"Alice"}}}));
  // Populate's data never mentions force, so the client adds this field itself.
  EXPECT_EQ(alice["force"], false);

  // Any identifier finds the entry; the printed record has the wire order.
  for (std::string data : {R"({"dn":"UID=alice, ou=People,dc=example,dc=com "})", R"({"primaryID":"alice"})",
                           R"({"uniqueID":"alice","type":"ou"})"}) {
    // The DN form has a trailing space and an upper-case type, and the last form claims type ou.
    // The lookup still goes to /p/user, so the command name decides the path, not the type in the
    // data.
    std::string out = Ok({"user", "-data", data});
    // Compared as text because nlohmann::json sorts object keys when parsing, which would hide the
    // printed order.
    EXPECT_THAT(out, ::testing::StartsWith("{\n  \"dn\": \"" + std::string(kAlice) + "\",\n  \"attributes\": {"));
    EXPECT_THAT(out,
                HasSubstr("\"exclusion\": false,\n  \"primaryID\": \"alice\",\n  \"passwordUpdatedAt\": null\n}\n\n"));
  }
  Json get = LastBody("/p/user");
  // This is the loop's last lookup, by uniqueID. All four identifier keys go out even though one
  // was given, and the type is left out.
  EXPECT_EQ(get, Json({{"dn", ""}, {"entryUUID", ""}, {"primaryID", ""}, {"uniqueID", "alice"}}));
  EXPECT_EQ(RequestsTo("/p/user").back()["method"], "GET");

  // Update with merge keeps the other attributes.
  auto r = Cli({"user", "-method", "put", "-data",
                R"({"dn":"uid=alice,ou=People,dc=example,dc=com","attributes":{"Mail":["a@x"]},"merge":true})"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("msg=success nid="));
  Json u = Json::parse(Ok({"user", "-data", R"({"primaryID":"alice"})"}));
  // cn and uid survive from the creation, and Mail was stored as mail. Without merge in the
  // update, this would not tell a merge from a replacement.
  EXPECT_EQ(u["attributes"], Json({{"cn", {"Alice"}}, {"mail", {"a@x"}}, {"uid", {"alice"}}}));

  // Deletion, then the entry is gone.
  Ok({"user", "-method", "delete", "-data", R"({"primaryID":"bob"})"});
  r = Cli({"user", "-data", R"({"primaryID":"bob"})"});
  // A refusal by the server exits with 1, and the log carries the server's own error text after
  // the status.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(
      r.err,
      HasSubstr("msg=\"failed to get entry\" type=user err=\"failed to request: got 404 error: user not found\""));
}

TEST_F(DirectoryTest, ListsWithQueriesAndDefaults) {
  Populate();
  Json users = Json::parse(Ok({"users", "-data", "{}"}));
  // ASSERT rather than EXPECT, because the next line indexes the array and must not run on a short
  // one.
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]["dn"], "uid=bob,ou=People,dc=example,dc=com");  // dn, desc
  // Empty data still sends a complete query. A limit of 0 does not mean no results: both users
  // came back.
  EXPECT_EQ(LastBody("/p/users"),
            Json::parse(R"({"skip":0,"limit":0,"sort":{"key":"dn","direction":"desc"},"query":null})"));
  Ok({"ous", "-data", "{}"});
  EXPECT_EQ(LastBody("/p/ous")["sort"], Json({{"key", "updatedAt"}, {"direction", "desc"}}));
  // A sort without a key is replaced as a whole by the default, so asc is lost and desc goes out.
  // The opposite gap, a key without a direction, is an error in BadInputSendsNothing.
  Ok({"users", "-data", R"({"sort":{"direction":"asc"}})"});
  EXPECT_EQ(LastBody("/p/users")["sort"], Json({{"key", "dn"}, {"direction", "desc"}}));

  // The query goes out as written and the sandbox evaluates it.
  users = Json::parse(Ok({"users", "-data", R"({"query":{"dn":"UID=Alice,OU=People,DC=example,DC=com"}})"}));
  EXPECT_EQ(LastBody("/p/users")["query"], Json({{"dn", "UID=Alice,OU=People,DC=example,DC=com"}}));
  EXPECT_TRUE(users.empty());  // DN values keep their case
  // The or matches both users, ascending order puts alice first, and limit 1 then keeps her.
  // Cutting before sorting could return bob instead.
  users = Json::parse(Ok({"users", "-data",
                          R"({"skip":0,"limit":1,"query":{"or":[{"primaryID":"bob"},{"primaryID":"alice"}]},)"
                          R"("sort":{"key":"dn","direction":"asc"}})"}));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["dn"], kAlice);
  // Conditions side by side in one object must all hold: the date alone fits both users, and
  // attributes.cn narrows the result to bob.
  users = Json::parse(
      Ok({"users", "-data", R"({"query":{"updatedAt":{">":"2000-01-01T00:00:00Z"},"attributes.cn":"Bob"}})"}));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["primaryID"], "bob");
  EXPECT_EQ(Ok({"groups", "-data", R"({"query":{"exclusion":true}})"}), "[]\n\n");

  // A null answer prints an empty list.
  sandbox_->SetFaults(Json::array({{{"path", "/p/groups"}, {"answers", {{{"status", 200}, {"body", "null"}}}}}}));
  EXPECT_EQ(Ok({"groups", "-data", "{}"}), "[]\n\n");
}

TEST_F(DirectoryTest, MembersPasswordsExclusionsAndAliases) {
  Populate();
  // The group's DN goes out in canonical form, while the member is named by uniqueID alone and
  // left for the server to resolve, as the full DN in the listing below shows.
  Ok({"member", "-method", "post", "-data",
      R"({"group":{"dn":"CN=admins,OU=Groups,DC=example,DC=com"},"member":{"uniqueID":"alice"}})"});
  EXPECT_EQ(LastBody("/p/group/member"),
            Json::parse(R"({"group":{"dn":"cn=admins,ou=Groups,dc=example,dc=com","entryUUID":"","primaryID":"",)"
                        R"("uniqueID":""},"member":{"dn":"","entryUUID":"","primaryID":"","uniqueID":"alice"}})"));
  Json members =
      Json::parse(Ok({"members", "-data", R"({"query":{"group.dn":"cn=admins,ou=Groups,dc=example,dc=com"}})"}));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["member"]["dn"], kAlice);
  EXPECT_EQ(members[0]["group"]["type"], "group");
  Ok({"members", "-data", "{}"});
  EXPECT_EQ(LastBody("/p/group/members")["sort"], Json({{"key", "registeredAt"}, {"direction", "desc"}}));

  // Removing without a member part sends four empty members and fails at the server.
  auto r = Cli({"member", "-method", "delete", "-data", R"({"group":{"dn":"cn=admins,ou=Groups,dc=example,dc=com"}})"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(LastBody("/p/group/member")["member"],
            Json({{"dn", ""}, {"entryUUID", ""}, {"primaryID", ""}, {"uniqueID", ""}}));
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to delete member\""));
  // Uses other identifiers than the addition did, primaryID for the group and a DN for the member,
  // and must still hit the same membership. The empty listing proves it.
  Ok({"member", "-method", "delete", "-data",
      R"({"group":{"primaryID":"admins"},"member":{"dn":"uid=alice,ou=People,dc=example,dc=com"}})"});
  EXPECT_EQ(Ok({"members", "-data", "{}"}), "[]\n\n");

  // The password is sent only in the PUT body; no log line shows it.
  r = Cli({"password", "-data", R"({"uniqueID":"bob","password":"Pa55-w0rd!"})"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.err, Not(HasSubstr("Pa55-w0rd!")));
  auto pw = RequestsTo("/p/password");
  ASSERT_EQ(pw.size(), 1u);
  EXPECT_EQ(pw[0]["method"], "PUT");
  Json sent = Json::parse(pw[0]["body"].get<std::string>());
  EXPECT_EQ(sent["uniqueID"], "bob");
  // Because of the mask, this shows that a password field was sent but not which value it held.
  EXPECT_EQ(sent["password"], "***");  // the sandbox's own log masks it
  // The command's data has no updatedAt, so the client supplies it.
  EXPECT_THAT(sent["updatedAt"].get<std::string>(), ::testing::EndsWith("Z"));
  EXPECT_THAT(sandbox_->Log(), Not(HasSubstr("Pa55-w0rd!")));
  Json bob = Json::parse(Ok({"user", "-data", R"({"primaryID":"bob"})"}));
  // EntryRoundTrip sees null here for a user whose password was never set.
  EXPECT_TRUE(bob["passwordUpdatedAt"].is_string());

  // Exclusions: POST sends null, PUT sends the flag.
  Ok({"user", "-method", "post", "-exclusion", "-data", R"({"uniqueID":"bob","exclusion":false})"});
  EXPECT_EQ(LastBody("/p/user/exclusion")["exclusion"], nullptr);
  // Both exclusion commands carry false in their data. After the POST bob counts as excluded all
  // the same, giving one match; the PUT applies the flag, and the count drops to 0.
  EXPECT_EQ(Json::parse(Ok({"users", "-data", R"({"query":{"exclusion":true}})"})).size(), 1u);
  r = Cli({"user", "-method", "put", "-exclusion", "-data", R"({"uniqueID":"bob","exclusion":false})"});
  EXPECT_THAT(r.err, HasSubstr("msg=\"success exclusion\""));
  EXPECT_EQ(LastBody("/p/user/exclusion")["exclusion"], false);
  EXPECT_EQ(RequestsTo("/p/user/exclusion").back()["method"], "PUT");
  EXPECT_EQ(Json::parse(Ok({"users", "-data", R"({"query":{"exclusion":true}})"})).size(), 0u);

  // Alias lookups send the attribute name lower-cased.
  Json ids = Json::parse(Ok({"user-ids", "-data", R"({"aliasAttribute":"UID","aliasValue":"bob"})"}));
  // Only the attribute name changes case; the value is data and goes out as given.
  EXPECT_EQ(LastBody("/p/user/ids"), Json({{"aliasAttribute", "uid"}, {"aliasValue", "bob"}}));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]["dn"], "uid=bob,ou=People,dc=example,dc=com");
  sandbox_->SetFaults(Json::array({{{"path", "/p/group/ids"}, {"answers", {{{"status", 200}, {"body", ""}}}}}}));
  EXPECT_EQ(Ok({"group-ids", "-data", R"({"aliasAttribute":"objectGUID","aliasValue":"x"})"}), "null\n\n");
}

TEST_F(DirectoryTest, MissingDataAndIgnoredMethods) {
  // The method is passed to every command, even those that ignore it, to show that the check for
  // data comes first. The short message goes to standard output and the usage text to standard
  // error.
  for (std::string cmd :
       {"user", "group", "ou", "users", "groups", "ous", "member", "members", "password", "user-ids", "group-ids"}) {
    auto r = Cli({cmd, "-method", "post"});
    EXPECT_EQ(r.exit_code, 2) << cmd;
    EXPECT_EQ(r.out, "required data\n") << cmd;
    EXPECT_THAT(r.err, HasSubstr("-data string\n    \trequest body\n")) << cmd;
  }
  // Method names are case-sensitive, so GET is not get, and a member command without a method does
  // nothing. The user rows name no entry, which would be an error if the body were looked at, so
  // exit code 0 shows it was not.
  const std::vector<std::vector<std::string>> ignored = {
      {"user", "-method", "GET", "-data", "{}"},
      {"user", "-method", "patch", "-data", "{}"},
      {"member", "-data", "{}"},
      {"password", "-method", "get", "-data", "{}"},
      {"users", "-method", "post", "-data", "{}"},
      {"user-ids", "-method", "put", "-data", "{}"},
  };
  for (const auto& args : ignored) {
    auto r = Cli(args);
    EXPECT_EQ(r.exit_code, 0) << args[0] << " " << args[2];
    EXPECT_EQ(r.out, "");
  }
  // Not even a failure report to /p/history is sent here, unlike for the rejected bodies in
  // BadInputSendsNothing. Calling Populate in this test would break the check.
  EXPECT_TRUE(RequestLines().empty());
}

// -data @PATH reads the body from a file, -data - (or @-) from standard
// input; the password then never appears in the process's arguments.
TEST_F(DirectoryTest, RequestBodiesFromFilesAndStandardInput) {
  ::support::TempDir dir;
  // The line break inside the JSON makes sure that the whole input is read, not just its first
  // line.
  const std::string body = R"({"uniqueID": "bob",
  "password": "From-File-1"})";
  const std::string file = dir.Path("body.json");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the client opens it.
  std::ofstream(file) << body;
  std::ofstream(dir.Path("empty.json")) << "";
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);

  Populate();
  auto r = Cli({"password", "-data", "@" + file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Run is called directly because it takes the text for standard input as its last argument.
  r = support::Run("morva-cli", {"password", "-data", "-"}, env_, body);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = support::Run("morva-cli", {"users", "-data", "@-"}, env_, R"({"query": {"primaryID": "bob"}})");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Json users = Json::parse(r.out);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["primaryID"], "bob");
  // The file's bytes are what was decoded: both PUT bodies name bob.
  auto puts = RequestsTo("/p/password");
  ASSERT_EQ(puts.size(), 2u);
  for (const auto& p : puts) EXPECT_EQ(Json::parse(p["body"].get<std::string>())["uniqueID"], "bob");

  // Populate and the good commands have already left requests behind, so the check after the loop
  // starts from this count.
  const size_t before = sandbox_->Requests().size();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // A missing file fails on open, but a directory can be opened and fails only on read, hence the
  // different verbs in the messages. A device such as /dev/null is refused by its file type.
  for (const Case& c : std::vector<Case>{
           {{"password", "-data", "@" + dir.Path("missing.json")},
            2,
            "",
            "err=\"open " + dir.Path("missing.json") + ": no such file or directory\""},
           {{"password", "-data", "@" + dir.Path().string()},
            2,
            "",
            "err=\"read " + dir.Path().string() + ": is a directory\""},
           {{"users", "-data", "@/dev/null"}, 2, "", "err=\"read /dev/null: not a regular file or a pipe\""},
           // An empty file is an empty -data.
           {{"password", "-data", "@" + dir.Path("empty.json")}, 2, "required data\n", ""},
       }) {
    r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.status) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args.back();
  }
  // Nothing was sent but the failure reports.
  auto requests = sandbox_->Requests();
  for (size_t i = before; i < requests.size(); ++i) EXPECT_EQ(requests[i]["path"], "/p/history");

  // A pipe nobody writes to is waited for, and the wait ends on SIGTERM.
  // The signal goes once the command holds the pipe open: before that the
  // run's context may not exist yet, and the signal's default action would
  // end the process instead.
  support::SilentFifo silent;
  auto p = support::RunningProcess::Start(support::BinPath("morva-cli"), {"password", "-data", "@" + silent.Path()},
                                          env_, "", std::chrono::seconds(30));
  ASSERT_TRUE(silent.WaitForReader(std::chrono::seconds(20)));
  p->Signal(SIGTERM);
  auto stopped = p->Wait();
  EXPECT_NE(stopped.exit_code, 0);
  // This text tells an orderly stop from a process killed outright by the signal, which would also
  // count as a failure but could not log anything.
  EXPECT_THAT(stopped.err, HasSubstr("context canceled"));
}

TEST_F(DirectoryTest, BadInputSendsNothing) {
  const struct {
    std::vector<std::string> args;
    // Rows with 2 are rejected while the data is being parsed. Rows with 1 get past that and fail
    // when the request is built, such as a sort with a key but no direction.
    int status;
    // A substring of the log. The backslashes in the raw strings are literal, since the log
    // escapes quotes inside a quoted value. Number and query errors repeat the input exactly, 1.50
    // and not 1.5, so the client must keep the original text of a rejected value.
    std::string err;
  } cases[] = {
      {{"group", "-data", R"({"type":"group"})"},
       1,
       R"(msg="failed to get entry" type=group err="failed to make ids request: failed to validate: required \"dn\", \"entryUUID\", \"primaryID\" or \"uniqueID\"")"},
      {{"user", "-method", "delete", "-data", R"({"dn":"not a dn"})"},
       1,
       R"(err="failed to make ids request: failed to make dn parameter: )"},
      {{"user", "-data", R"({"type":"User"})"}, 2, R"(type should be \"user\" or \"group\" or \"ou\": User)"},
      {{"user", "-method", "put", "-data", R"({"dn":"uid=a","atributes":{}})"},
       2,
       R"(failed to unmarshal entry request: json: unknown field \"atributes\")"},
      {{"ou", "-method", "post", "-exclusion", "-data", R"({"exclusion":true})"},
       2,
       R"(failed to unmarshal ids: failed to validate: required)"},
      {{"users", "-data", R"({"sort":{"key":"dn","direction":"ASC"}})"}, 2, "direction should be 'asc' or 'desc': ASC"},
      {{"users", "-data", R"({"sort":{"key":"dn"}})"}, 1, "failed to marshal request body"},
      {{"groups", "-data", R"({"query":{"dn":"not a dn"}})"},
       2,
       "failed to parse query: failed to convert value: failed to parse as DN: "},
      {{"ous", "-data", R"({"query":{"updatedAt":{">":"soon"}}})"},
       2,
       "failed to parse query: failed to parse operators: failed to create gt: "},
      {{"members", "-data", R"({"limit":1.5})"}, 2, "failed to unmarshal limit: 1.5"},
      {{"groups", "-data", R"({"limit": 1.50, "skip": 2})"}, 2, "failed to unmarshal limit: 1.50"},
      {{"users", "-data", R"({"query": [1,  2]})"}, 2, "err=\"failed to unmarshal query: [1,  2]\""},
      {{"ous", "-data", R"({"sort": {"key": "ou", "direction": 1e0}})"}, 2, "failed to unmarshal direction: 1e0"},
      {{"group-ids", "-data", R"({"aliasAttribute": 5})"},
       2,
       R"(err="failed to unmarshal alias request: {\"aliasAttribute\": 5}")"},
      {{"member", "-method", "post", "-data", R"({"group":{},"member":{"dn":"uid=a"}})"},
       2,
       "failed to validate: required"},
      {{"password", "-data", R"({"password":"Hidden-1"})"}, 2, "failed to unmarshal ids: failed to validate: required"},
      {{"user-ids", "-data", R"({"aliasAttribute":1})"}, 2, "failed to unmarshal alias request: "},
      {{"users", "-data", "{"}, 2, "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.status) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args.back();
    // Some errors quote their input, as the group-ids row shows, so the password row must prove
    // that its error does not.
    EXPECT_THAT(r.err, Not(HasSubstr("Hidden-1")));
  }
  // The whole record can be checked without a starting count because this test never calls
  // Populate.
  for (const std::string& line : RequestLines()) EXPECT_EQ(line, "POST /p/history");  // only the failure reports
}

}  // namespace
}  // namespace tests
