// Authentication seen from outside: providers, login, refresh and re-login,
// the auth, token and ping commands, and secrets kept out of every log line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "sandbox/request_log.h"
#include "tests/cli_fixture.h"

namespace tests {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// The sandbox accounts and the client environment both take these values, so a login succeeds only
// while the two sides agree. kPassword is also pasted unescaped into a JSON string by
// AuthCommandOperations, so it has to stay free of quotes and backslashes. Each value is distinct,
// which lets a failed search in ExpectNoSecrets name the password that leaked.
const char kPassword[] = "pw-Secret-42";
const char kLdapPassword[] = "ldap-Secret-7";
const char kBasicPassword[] = "basic-Secret-9";

// Runs the client against a sandbox that insists on authentication. Options() registers one user
// per credential kind on the server side, while Account() and Ldap() give the client the matching
// variables. A test picks its provider by the environment it hands to Cli, and with no such
// environment the client runs without credentials.
class CliAuthTest : public CliTest {
 protected:
  support::SandboxOptions Options() override {
    support::SandboxOptions o;
    o.args = {"--auth", "required"};
    // Each entry is a user name, a colon and the password. The names before the colon must equal
    // those in Account(), Ldap() and the API_BASIC_AUTH_USER values below, or the logins are
    // refused with a 401.
    o.env = {{"SANDBOX_ACCOUNTS", std::string("admin:") + kPassword},
             {"SANDBOX_LDAP_USERS", std::string("cn=alice,dc=example:") + kLdapPassword},
             {"SANDBOX_BASIC_USERS", std::string("basic:") + kBasicPassword}};
    return o;
  }
  Env Account() { return {{"API_ACCOUNT_AUTH_USER", "admin"}, {"API_ACCOUNT_AUTH_PASSWORD", kPassword}}; }
  Env Ldap() { return {{"API_LDAP_AUTH_USER", "cn=alice,dc=example"}, {"API_LDAP_AUTH_PASSWORD", kLdapPassword}}; }

  // No password, token or refresh token of this test in any log line.
  void ExpectNoSecrets(const RunResult& r) {
    // The search covers the log on stderr. Stdout is left out because the token and auth commands
    // print tokens there as their result.
    for (const std::string& s : {std::string(kPassword), std::string(kLdapPassword), std::string(kBasicPassword)}) {
      EXPECT_EQ(r.err.find(s), std::string::npos) << s;
    }
    // Nor in the sandbox's record of what it received.
    for (auto& req : sandbox_->Requests()) {
      // Login requests carry no credentials yet, so an empty header is accepted. Any other value
      // must show the mask after its scheme, as in "Bearer ***#" and what follows.
      std::string auth = req["headers"].value("Authorization", "");
      if (!auth.empty()) EXPECT_THAT(auth, ::testing::HasSubstr(" ***#"));
      for (const std::string& s : {std::string(kPassword), std::string(kLdapPassword)}) {
        EXPECT_EQ(req.dump().find(s), std::string::npos) << s;
      }
    }
  }
};

TEST_F(CliAuthTest, AccountLoginThenRefreshBeforeTheCommand) {
  auto r = Cli({"-verbose", "ping"}, Account());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // ElementsAre fixes the whole sequence, so an extra or repeated request fails the test as well
  // as a wrong order. A fresh login is followed at once by a refresh, before the command sends its
  // own request.
  EXPECT_THAT(RequestLines(), ElementsAre("POST /auth/account/login", "POST /auth/account/refresh", "GET /p/ping"));
  auto login = RequestsTo("/auth/account/login")[0];
  // The login is sent before any token exists, hence the empty header. The sandbox keeps the body
  // with the password already replaced by "***", so the comparison shows the user name and the
  // shape of the body but not that the password was right; the exit code covers that.
  EXPECT_EQ(login["headers"]["Authorization"], "");
  EXPECT_EQ(Json::parse(login["body"].get<std::string>()), Json({{"userName", "admin"}, {"password", "***"}}));
  auto ping = RequestsTo("/p/ping")[0];
  EXPECT_THAT(ping["headers"]["Authorization"].get<std::string>(), ::testing::StartsWith("Bearer "));
  // Two providers announce themselves: the login provider's own client first.
  auto first = r.err.find("msg=\"use authProvider\" type=null-auth");
  auto second = r.err.find("msg=\"use authProvider\" type=account-auth");
  // Both positions are checked against npos first, because npos is the largest value of its type:
  // with the second line absent, the comparison first < second would still hold.
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_THAT(Json::parse(r.out)["message"], "pong");
  ExpectNoSecrets(r);
}

TEST_F(CliAuthTest, HelpAndAnEmptyCommandLineLogInFirst) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The login happens before the command name is looked at, so even an unknown command or a
  // request for help produces the same two requests. The exit codes differ: 0 for help and
  // commands, 2 for an empty line, for -h after a command and for an unknown name.
  const Case cases[] = {{{}, 2}, {{"help"}, 0}, {{"commands"}, 0}, {{"ping", "-h"}, 2}, {{"nosuch"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Requests accumulate in the sandbox, so without this the second case would see four lines
    // instead of its own two.
    sandbox_->ClearRequests();
    auto r = Cli(c.args, Account());
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_THAT(RequestLines(), ElementsAre("POST /auth/account/login", "POST /auth/account/refresh"));
    EXPECT_THAT(r.err, HasSubstr("msg=\"use authProvider\" type=account-auth\n"));
    if (c.args.empty())
      EXPECT_THAT(r.err, ::testing::EndsWith("Use \"morva-cli flags\" for a list of top-level flags\n"));
    ExpectNoSecrets(r);
  }
}

TEST_F(CliAuthTest, ProviderChoice) {
  // Basic wins over an account; a user name without a password is ignored.
  Env both = Account();
  both["API_BASIC_AUTH_USER"] = "basic";
  both["API_BASIC_AUTH_PASSWORD"] = kBasicPassword;
  auto r = Cli({"ping"}, both);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Basic credentials travel with the request itself, so no login or refresh comes before the
  // ping. Its absence here is what shows that the account variables were passed over.
  EXPECT_THAT(RequestLines(), ElementsAre("GET /p/ping"));
  // The sandbox stores credentials masked, so the expected value goes through the same masking.
  // The literal is the Basic encoding of user and password and has to be regenerated whenever
  // kBasicPassword changes.
  EXPECT_EQ(RequestsTo("/p/ping")[0]["headers"]["Authorization"],
            sandbox::MaskCredential("Basic YmFzaWM6YmFzaWMtU2VjcmV0LTk="));
  ExpectNoSecrets(r);

  sandbox_->ClearRequests();
  // With the password unset no login is attempted and the ping goes out with an empty
  // Authorization header. Since the sandbox runs with authentication required, it answers 401 and
  // the command exits with 1.
  r = Cli({"ping"}, {{"API_ACCOUNT_AUTH_USER", "admin"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(RequestsTo("/p/ping")[0]["headers"]["Authorization"], "");
  // Basic credentials cannot be refreshed: the 401 is the answer.
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get ping\" err=\"failed to request: got 401 error: "));
}

TEST_F(CliAuthTest, ExpiredAccessTokenIsRefreshedOnce) {
  // One prepared answer replaces the first ping's response; once the list is used up, the sandbox
  // handles the path normally. Json::array keeps the outer list an array even though it holds a
  // single fault.
  sandbox_->SetFaults(
      Json::array({{{"path", "/p/ping"}, {"answers", {{{"status", 401}, {"body", {{"message", "expired"}}}}}}}}));
  auto r = Cli({"ping"}, Account());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(RequestLines(), ElementsAre("POST /auth/account/login", "POST /auth/account/refresh", "GET /p/ping",
                                          "POST /auth/account/refresh", "GET /p/ping"));
  auto pings = RequestsTo("/p/ping");
  // Masked values still differ when the tokens differ, so this shows that the second ping carried
  // the refreshed token and not the expired one.
  EXPECT_NE(pings[0]["headers"]["Authorization"], pings[1]["headers"]["Authorization"]);
}

TEST_F(CliAuthTest, RefusedRefreshTokenLogsInAgain) {
  // The answers are used up in order. For the refresh path, the entry with only a delay lets the
  // first refresh, the one right after the login, reach the normal handler. The second refresh,
  // provoked by the 401 on the ping, is refused, which leaves a new login as the way on. The ping
  // follows that login directly, without another refresh.
  sandbox_->SetFaults(
      Json::array({{{"path", "/p/ping"}, {"answers", {{{"status", 401}}}}},
                   {{"path", "/auth/ldap/refresh"}, {"answers", {{{"delay_ms", 0}}, {{"status", 401}}}}}}));
  auto r = Cli({"token"}, Ldap());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(RequestLines(), ElementsAre("POST /auth/ldap/login", "POST /auth/ldap/refresh", "GET /p/ping",
                                          "POST /auth/ldap/refresh", "POST /auth/ldap/login", "GET /p/ping"));
  // The printed tokens are those of the last login.
  auto logins = RequestsTo("/p/ping");
  ASSERT_THAT(r.out, ::testing::StartsWith("export AT="));
  // "export AT=" is 10 characters long, so the token runs from index 10 up to the first newline.
  // Index 1 below is the ping sent after the second login, and its masked header must match the
  // printed token.
  const std::string at = r.out.substr(10, r.out.find('\n') - 10);
  EXPECT_EQ(logins[1]["headers"]["Authorization"], sandbox::MaskCredential("Bearer " + at));
  ExpectNoSecrets(r);
}

TEST_F(CliAuthTest, RepeatedUnauthorizedAnswersDoNotLoopForever) {
  // With times set to 0 the 401 does not run out after one use. The client sends the ping, renews
  // its token, sends it once more and then gives up, which makes two pings.
  sandbox_->SetFaults(Json::array(
      {{{"path", "/p/ping"}, {"answers", {{{"status", 401}, {"body", {{"message", "no"}}}, {"times", 0}}}}}}));
  auto r = Cli({"ping"}, Account());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(RequestsTo("/p/ping").size(), 2u);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to request: got 401 error: no\"\n"));
}

TEST_F(CliAuthTest, TokenCommand) {
  auto r = Cli({"token"}, Account());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The whole output must match: two lines, each value non-empty and free of spaces, so that a
  // shell can evaluate them.
  EXPECT_THAT(r.out, ::testing::MatchesRegex("export AT=[^\n ]+\nexport RT=[^\n ]+\n"));

  // Not a login provider: no tokens.
  r = Cli({"token"}, {{"API_BASIC_AUTH_USER", "basic"}, {"API_BASIC_AUTH_PASSWORD", kBasicPassword}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("msg=\"unsupported basic-auth\""));

  // An LDAP login prints the tokens even when the ping fails.
  sandbox_->SetFaults(Json::array({{{"path", "/p/ping"}, {"answers", {{{"status", 404}}}}}}));
  r = Cli({"token"}, Ldap());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("export AT="));
}

// The steps build on each other: the refresh and the logout use the tokens printed by the login.
// The client gets no credentials from its environment, so what it sends comes from -data.
TEST_F(CliAuthTest, AuthCommandOperations) {
  // login: the answer is printed.
  auto r = Cli(
      {"auth", "-operation", "login", "-data", std::string(R"({"userName":"admin","password":")") + kPassword + "\"}"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Json login = Json::parse(r.out);
  std::string access = login["accessToken"], refresh = login["refreshToken"];
  EXPECT_FALSE(access.empty());
  EXPECT_THAT(r.err, HasSubstr("msg=success"));

  // refresh: the new access token is printed.
  r = Cli({"auth", "-operation", "refresh", "-data", Json({{"userName", "admin"}, {"refreshToken", refresh}}).dump()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Json::parse(r.out).contains("accessToken"));

  // logout: the given token is the one discarded; nothing is printed.
  sandbox_->ClearRequests();
  r = Cli({"auth", "-operation", "logout", "-data", Json({{"accessToken", access}}).dump()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(RequestsTo("/p/account/logout")[0]["headers"]["Authorization"],
            sandbox::MaskCredential("Bearer " + access));
}

TEST_F(CliAuthTest, AuthCommandBadInput) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Exit code 2 stands for input turned down by the client itself, 1 for a login the server
  // refused. An unknown operation ends with 0 and prints nothing on stdout; its empty err matches
  // any text, so stderr is not pinned down there.
  const Case cases[] = {
      {{"auth", "-operation", "login"}, 2, "required type, operation, data\n", "auth -type account -operation login"},
      {{"auth", "-type", "Account", "-operation", "login", "-data", "{}"}, 2, "", "msg=unsupported type=Account"},
      {{"auth", "-operation", "dance", "-data", "{}"}, 0, "", ""},
      {{"auth", "-operation", "login", "-data", "{\"userName\":1}"},
       2,
       "",
       "json: cannot unmarshal number into Go struct field LoginAccountRequest.userName of type string"},
      {{"auth", "-operation", "login", "-data", "{"}, 2, "", "unexpected end of JSON input"},
      {{"auth", "-type", "ldap", "-operation", "login", "-data", "{\"userName\":\"x\",\"password\":\"wrong-pw\"}"},
       1,
       "",
       "msg=\"failed to login\" type=ldap err=\"failed to request: got 401 error: "},
  };
  for (const auto& c : cases) {
    sandbox_->ClearRequests();
    auto r = Cli(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.err.find("wrong-pw"), std::string::npos);
    // Rejected input must not reach the server. Clearing the requests at the top of the loop makes
    // this hold for each case on its own.
    if (c.status == 2) EXPECT_TRUE(RequestsTo("/auth/account/login").empty());
  }
}

TEST_F(CliAuthTest, FailureReportCarriesTheIdentifierSet) {
  // Basic credentials let the report through; the login itself fails.
  auto r = Cli({"auth", "-operation", "login", "-data", R"({"userName":"admin","password":"bad"})"},
               {{"API_BASIC_AUTH_USER", "basic"}, {"API_BASIC_AUTH_PASSWORD", kBasicPassword}});
  EXPECT_EQ(r.exit_code, 1);
  auto histories = sandbox_->Histories();
  ASSERT_EQ(histories.size(), 1u);
  EXPECT_EQ(histories[0]["message"], "failed to login");
  // Identifiers that do not apply to the login type are still present as empty strings, so the
  // comparison fails if a key is dropped as well as if one is added.
  EXPECT_EQ(
      histories[0]["detail"]["ids"],
      Json({{"type", "account"}, {"id", ""}, {"dn", ""}, {"entryUUID", ""}, {"primaryID", ""}, {"uniqueID", ""}}));
  EXPECT_TRUE(histories[0]["detail"]["err"].is_string());
}

TEST_F(CliAuthTest, PingForeverStopsOnInterrupt) {
  Env env = env_;
  for (auto& [k, v] : Account()) env[k] = v;
  // Started in the background, because Cli returns only once the program has ended and this one
  // has to be interrupted while it runs. Waiting for the first "pong" makes sure the ping loop is
  // under way before the signal is sent.
  auto p = support::RunningProcess::Start("morva-cli", {"ping", "-infinite"}, env, "", std::chrono::seconds(30));
  ASSERT_TRUE(p->WaitForOutput("pong", std::chrono::seconds(10)));
  p->Signal(SIGINT);
  auto r = p->Wait();
  // The program must end by itself after the signal, not by the 30 second limit. The request in
  // progress is cancelled and ends as an ordinary ping failure, and that failure is still reported
  // to the history.
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get ping\" err=\"failed to request: failed to call do: "));
  EXPECT_THAT(r.err, HasSubstr("context canceled\"\n"));
  EXPECT_GE(sandbox_->Histories().size(), 1u);
}

}  // namespace
}  // namespace tests
