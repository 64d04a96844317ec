// The morva-cli frame: top-level flags, the dispatcher's texts and statuses,
// settings from the environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli_fixture.h"

namespace tests {
namespace {

const char kTopUsage[] =
    "Usage: morva-cli <flags> <subcommand> <subcommand args>\n"
    "\n"
    "Subcommands:\n"
    "\tauth             handle auth api\n"
    "\tcommands         list all command names\n"
    "\tcsv              handle CSV file operations\n"
    "\tflags            describe all known top-level flags\n"
    "\tgroup            handle group api\n"
    "\tgroup-ids        handle group-ids api\n"
    "\tgroups           handle groups api\n"
    "\thelp             describe subcommands and their syntax\n"
    "\thistories        handle histories api\n"
    "\thistory          handle history api\n"
    "\tmember           handle member api\n"
    "\tmembers          handle members api\n"
    "\tobserver         start an event observer to watch server events\n"
    "\tou               handle ou api\n"
    "\tous              handle ous api\n"
    "\tpassword         handle password api\n"
    "\tping             handle ping api\n"
    "\tschedule         handle schedules\n"
    "\tschedules        handle schedules api\n"
    "\tserver-db        handle server database\n"
    "\tserver-env       handle server environment\n"
    "\tserver-login     handle server login\n"
    "\tserver-task      handle server tasks\n"
    "\tserver-tasks     handle server tasks api\n"
    "\tsystem-setting   handle system-setting api\n"
    "\ttoken            set tokens to environment variables\n"
    "\tuser             handle user api\n"
    "\tuser-ids         handle user-ids api\n"
    "\tusers            handle users api\n"
    "\tversion          handle version api\n"
    "\n"
    "\n"
    "Use \"morva-cli flags\" for a list of top-level flags\n";

// A port nothing listens on: runs that must not contact a server use it.
Env Unreachable() { return {{"API_HOST", "127.0.0.1"}, {"API_PORT", "1"}, {"CLIENT_RETRY_MAX", "0"}}; }

TEST(CliFrameTest, VersionFlagPrintsRevisionAndNothingElse) {
  auto r = support::Run("morva-cli", {"-version", "-verbose"}, {{"API_PORT", "not-a-port"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, ::testing::MatchesRegex("revision: [0-9a-f]{7}\n|revision: unknown\n"));
  EXPECT_EQ(r.err, "");
}

TEST(CliFrameTest, UsageErrorsOfTheDispatcher) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{}, 2, "", kTopUsage},
      {{"nosuch"}, 2, "", kTopUsage},
      {{"-nosuch"}, 2, "", std::string("flag provided but not defined: -nosuch\n") + kTopUsage},
      {{"-h"}, 0, "", kTopUsage},
      {{"help"}, 0, kTopUsage, ""},
      {{"commands"},
       0,
       "help\nflags\ncommands\nauth\ncsv\ngroup\ngroup-"
       "ids\ngroups\nhistories\nhistory\nmember\nmembers\nobserver\nou\nous\npassword\nping\nschedule\nschedules\nserve"
       "r-db\nserver-env\nserver-login\nserver-task\nserver-tasks\nsystem-setting\ntoken\nuser\nuser-"
       "ids\nusers\nversion\n",
       ""},

      {{"help", "version"}, 0, "version:\n  Get the server version.\n", ""},
      {{"flags", "nosuch"}, 1, "", "Subcommand nosuch not understood\n"},
      {{"flags", "ping"}, 0, "  -infinite\n    \tcall ping api forever\n", ""},
      {{"flags"},
       0,
       "",
       "  -jsonl\n    \toutput JSON Lines log\n  -verbose\n    \tset verbose mode\n"
       "  -version\n    \toutput version\n"},
      {{"ping", "-verbose"},
       2,
       "",
       "flag provided but not defined: -verbose\nping:\n  Call the ping API once.\nping -infinite:\n"
       "  Call the ping API every second forever. Useful to test the token refresh.\n"
       "  -infinite\n    \tcall ping api forever\n"},
  };
  for (const auto& c : cases) {
    auto r = support::Run("morva-cli", c.args, Unreachable());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, c.out);
    // Past the dispatcher every run logs the provider it uses.
    std::string err = r.err;
    const std::string use = "msg=\"use authProvider\" type=null-auth\n";
    if (auto at = err.find(use); at != std::string::npos) err = err.substr(at + use.size());
    EXPECT_EQ(err, c.err);
  }
}

TEST(CliFrameTest, HelpOfAnUnknownCommandShowsHelpUsage) {
  auto r = support::Run("morva-cli", {"help", "nosuch"}, Unreachable());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_THAT(r.err, ::testing::EndsWith("Subcommand nosuch not understood\nhelp [<subcommand>]:\n"
                                         "\tWith an argument, prints detailed information on the use of\n"
                                         "\tthe specified subcommand. With no argument, print a list of\n"
                                         "\tall commands and a brief description of each.\n"));
}

TEST(CliFrameTest, BadSettingsFailBeforeAnyRequest) {
  auto r = support::Run("morva-cli", {"-jsonl", "version"},
                        {{"API_PORT", "abc"}, {"CLIENT_RETRY_WAIT_MIN", "2"}, {"API_SECURE_SKIP", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // Written as a text line: the switch to JSON lines comes later. The
  // source is a path within the source tree.
  EXPECT_THAT(r.err, ::testing::HasSubstr("level=ERROR source=client/"));
  EXPECT_THAT(r.err,
              ::testing::HasSubstr("msg=\"failed to set: env: parse error on field \\\"Port\\\" of type \\\"int32\\\": "
                                   "strconv.ParseInt: parsing \\\"abc\\\": invalid syntax; parse error on field "
                                   "\\\"RetryWaitMin\\\" of type \\\"time.Duration\\\": unable to parse duration: "
                                   "time: missing unit in duration \\\"2\\\"\"\n"));
}

TEST(CliFrameTest, LoginFailureAtStartUpEndsBeforeTheCommand) {
  Env env = Unreachable();
  env["API_ACCOUNT_AUTH_USER"] = "admin";
  env["API_ACCOUNT_AUTH_PASSWORD"] = "pw-never-logged";
  auto r = support::Run("morva-cli", {"version"}, env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::HasSubstr("msg=\"failed to verify the authentication: failed to login: "
                                          "failed to request: failed to call do: no response, unexpected "
                                          "error: Post \\\"http://127.0.0.1:1/auth/account/login\\\": dial tcp "
                                          "127.0.0.1:1: connect: connection refused\"\n"));
  EXPECT_EQ(r.err.find("pw-never-logged"), std::string::npos);
}

TEST(CliFrameTest, StartUpRunsBeforeHelpAndTheBuiltins) {
  // A login configured with the server down fails at the login; settings
  // that do not parse fail before it. Either way no command runs, help and
  // a command's -h included.
  Env login = Unreachable();
  login["API_ACCOUNT_AUTH_USER"] = "admin";
  login["API_ACCOUNT_AUTH_PASSWORD"] = "pw";
  Env bad = Unreachable();
  bad["CLIENT_RETRY_MAX"] = "not-a-number";
  const std::vector<std::string> cases[] = {
      {},
      {"help"},
      {"-jsonl", "help", "users"},
      {"commands"},
      {"flags", "ping"},
      {"flags", "nosuch"},
      {"users", "-h"},
      {"csv", "-method", "get", "--help"},
      {"nosuch"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = support::Run("morva-cli", args, login);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // A JSON line with -jsonl: the switch comes before the login.
    EXPECT_THAT(r.err, ::testing::HasSubstr("ERROR"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("\"failed to verify the authentication: failed to login: "));
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Usage:")));
    r = support::Run("morva-cli", args, bad);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, ::testing::HasSubstr("msg=\"failed to set: env: parse error on field"));
  }
  // The top-level -h and -help answer before start-up.
  for (const std::string& help : {"-h", "-help", "--help"}) {
    auto r = support::Run("morva-cli", {help}, login);
    EXPECT_EQ(r.exit_code, 0) << help;
    EXPECT_EQ(r.err, kTopUsage) << help;
  }
}

}  // namespace
}  // namespace tests
