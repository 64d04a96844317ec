// The system-setting and observer commands against the sandbox, and the
// LDAP sections against the real slapd of scripts/start-slapd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "base/http/testing.h"
#include "server/lib/ldap/slapd_testing.h"
#include "tests/cli_fixture.h"

namespace tests {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Json = nlohmann::json;

// Overlapping matches count here too. The unnamed namespace keeps this apart from the function of
// the same name in tests/cli_request_test.cc if both are linked together.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SystemSettingTest : public CliTest {
 protected:
  // The sandbox's own path stores a body that the command must later refuse. ASSERT_EQ returns
  // from this helper alone: after a failure the calling test still runs on, marked as failed.
  void PutSection(const std::string& name, const std::string& body) {
    auto a = sandbox_->Call("PUT", "/_sandbox/setting/" + name, body);
    ASSERT_EQ(a.status, 200) << a.body;
  }
};

TEST_F(SystemSettingTest, MissingSectionAndOtherMethods) {
  auto r = Cli({"system-setting"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "required section name\n");
  EXPECT_THAT(r.err, HasSubstr("system-setting -method get -section auth:\n"));
  EXPECT_THAT(r.err, HasSubstr("sourceMicrosoftEntraID"));

  // A method other than get is accepted and does nothing: status 0, no output and no request for
  // the section.
  auto post = Cli({"system-setting", "-method", "post", "-section", "auth"});
  EXPECT_EQ(post.exit_code, 0);
  EXPECT_EQ(post.out, "");
  EXPECT_TRUE(RequestsTo("/p/server/setting/auth/raw").empty());
}

TEST_F(SystemSettingTest, PrintsEverySectionWithSecretsMasked) {
  for (const char* section :
       {"auth", "authOpenLDAP", "idFederation", "loginLockout", "passwordReset", "passwordRetention", "saml",
        "serverInfra", "smtp", "sourceActiveDirectory", "sourceMicrosoftEntraID", "sourceOpenLDAP", "xoauth2"}) {
    auto r = Cli({"system-setting", "-section", section});
    EXPECT_EQ(r.exit_code, 0) << section << r.err;
    EXPECT_THAT(r.out, StartsWith("{\n  \"")) << section;
    EXPECT_THAT(r.out, EndsWith("\n}\n\n")) << section;
    EXPECT_THAT(r.out, Not(HasSubstr("sandbox-"))) << section;  // the sandbox's secrets all start so
    EXPECT_THAT(r.err, Not(HasSubstr("success")));
  }
  auto r = Cli({"system-setting", "-section", "sourceOpenLDAP"});
  EXPECT_THAT(r.out, HasSubstr("  \"bindPasswd\": \"***\",\n"));
  EXPECT_THAT(r.out,
              HasSubstr("  \"LowerExcludeLoggingAttributes\": [\n    \"userpassword\",\n    \"unicodepwd\"\n  ],\n"));
  // The spelling Temeplate is the key as printed, and the observer tests count prints by it, so
  // they must change together. The & stands unescaped here, unlike in request bodies.
  EXPECT_THAT(r.out, HasSubstr("  \"GroupsByMemberFilterTemeplate\": \"(&(objectClass=groupOfNames)(member=%s))\"\n}"));
  auto reqs = RequestsTo("/p/server/setting/sourceOpenLDAP/raw");
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.back()["method"], "GET");
  EXPECT_EQ(reqs.back()["body"], "");
}

TEST_F(SystemSettingTest, BadSectionsAreLoggedOnceAndNotPrinted) {
  // The two fields are wrong in different ways, a string for a number and a text that is no
  // duration, to show that decoding goes on after the first error and joins the messages.
  PutSection("loginLockout", R"({"numberOfFailure":"5","unlockTime":"5 minutes"})");
  auto r = Cli({"system-setting", "-section", "loginLockout"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // \\n is a backslash and an n: the newline between the two messages is escaped inside the quoted
  // log value.
  const std::string err =
      "Unmarshal type error: field=numberOfFailure, message=cannot unmarshal string into Go struct field "
      ".numberOfFailure of type int\\n"
      "Unmarshal type error: field=unlockTime, message=not a valid duration string";
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to get the system setting\" err=\"" + err + "\"\n"));
  EXPECT_EQ(Count(r.err, "failed to get the system setting"), 1);
  auto histories = sandbox_->Histories();
  ASSERT_EQ(histories.size(), 1u);
  EXPECT_EQ(histories[0]["message"], "failed to get the system setting");
  EXPECT_THAT(histories[0]["detail"]["err"].get<std::string>(), HasSubstr("field=unlockTime"));

  struct Case {
    std::string section, body, err;
  };
  // The rows differ in how far decoding gets. In the first three a field is named together with
  // the reason its value was refused. Text that is no JSON fails before the fields are looked at,
  // so the auth row has no field name. An array is valid JSON, so the five xoauth2 fields fail one
  // by one.
  for (const Case& c : std::vector<Case>{
           {"serverInfra", R"({"xffTrustIPRanges":["10.0.0.0/8","bad"]})",
            "Unmarshal type error: field=xffTrustIPRanges, message=failed to parse: invalid CIDR address: bad"},
           {"saml", R"({"enabled":true,"spEntityID":"sp","spRootURL":"https://sp","idpMetadata":"<a>"})",
            "Unmarshal type error: field=idpMetadata, message=not a valid xml syntax: XML syntax error on line 1: "},
           {"passwordReset", R"({"requestMailTemplate":"no header line\n\nbody"})",
            "field=requestMailTemplate, message=failed to make the mail template: failed to read the mail message "
            "template: malformed MIME header line: no header line"},
           {"auth", "{not json", "invalid character 'n' looking for beginning of object key string"},
           // Valid JSON but not an object: every keyed field fails, in order.
           {"xoauth2", " [1, 2] ",
            "err=\"Unmarshal type error: field=clientID, message=cannot unmarshal array into Go value of type struct "
            "{ ClientID string \\\"json:\\\\\\\"clientID\\\\\\\"\\\" }\\n"
            "Unmarshal type error: field=clientSecret, message=cannot unmarshal array into Go value of type struct "
            "{ ClientSecret config.Secret \\\"json:\\\\\\\"clientSecret\\\\\\\"\\\" }\\n"
            "Unmarshal type error: field=refreshToken, message=cannot unmarshal array into Go value of type struct "
            "{ RefreshToken config.Secret \\\"json:\\\\\\\"refreshToken\\\\\\\"\\\" }\\n"
            "Unmarshal type error: field=authURL, message=cannot unmarshal array into Go value of type struct "
            "{ AuthURL string \\\"json:\\\\\\\"authURL\\\\\\\"\\\" }\\n"
            "Unmarshal type error: field=tokenURL, message=cannot unmarshal array into Go value of type struct "
            "{ TokenURL string \\\"json:\\\\\\\"tokenURL\\\\\\\"\\\" }\"\n"},
       }) {
    PutSection(c.section, c.body);
    auto bad = Cli({"system-setting", "-section", c.section});
    EXPECT_EQ(bad.exit_code, 1) << c.section;
    EXPECT_EQ(bad.out, "") << c.section;
    EXPECT_THAT(bad.err, HasSubstr(c.err)) << c.section;
  }
}

TEST_F(SystemSettingTest, UnknownSectionsFailAfterTheServerAnswers) {
  // The capital A makes this a section the command does not know, though the sandbox stores it.
  // The single request below shows that the name is looked up after the answer has come.
  PutSection("Auth", "{}");
  auto r = Cli({"system-setting", "-section", "Auth"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"unsupported section: Auth\""));
  EXPECT_EQ(RequestsTo("/p/server/setting/Auth/raw").size(), 1u);

  auto refused = Cli({"system-setting", "-section", "nope"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("err=\"failed to request: got 404 error: unknown section: nope\""));
}

// An enabled, complete sourceOpenLDAP section naming the test slapd twice.
std::string SlapdSection(const server::lib::ldap::testing::Slapd& s, const std::string& password) {
  // The same host is listed twice so that a bad password shows up once per host, which the count
  // of bind errors in the next test relies on. The password is a separate parameter so that a
  // wrong one can be tried.
  Json j = {{"enabled", true},
            {"scheme", "ldap"},
            {"hosts", {s.host, s.host}},
            {"port", s.ldap_port},
            {"bindDN", s.bind_dn},
            {"bindPasswd", password},
            {"userUniqueAttribute", "uid"},
            {"groupUniqueAttribute", "cn"},
            {"groupMemberAttribute", "member"},
            {"groupMemberValueFormat", "dn"},
            {"searchBase", s.suffix},
            {"userSearchBase", "ou=users," + s.suffix},
            {"userSearchFilter", "(objectClass=inetOrgPerson)"},
            {"groupSearchBase", "ou=groups," + s.suffix},
            {"groupSearchFilter", "(objectClass=groupOfNames)"},
            {"minimumUIDNumber", 1000},
            {"minimumGIDNumber", 1000}};
  return j.dump();
}

TEST_F(SystemSettingTest, LDAPSectionsAreCheckedAgainstTheirServers) {
  MORVA_REQUIRE_SLAPD(slapd);
  PutSection("sourceOpenLDAP", SlapdSection(slapd, slapd.bind_password));
  // An enabled section is checked against its servers before it is printed; with the real password
  // the check passes and the password still comes out masked.
  auto ok = Cli({"system-setting", "-section", "sourceOpenLDAP"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_THAT(ok.out, HasSubstr("\"bindPasswd\": \"***\""));
  EXPECT_THAT(ok.out, Not(HasSubstr(slapd.bind_password)));

  PutSection("sourceOpenLDAP", SlapdSection(slapd, "wrong-password"));
  auto wrong = Cli({"system-setting", "-section", "sourceOpenLDAP"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.out, "");
  // Two hosts in the section give two bind errors: the first refusal does not end the check.
  // Result code 49 is LDAP's invalid credentials.
  EXPECT_EQ(Count(wrong.err,
                  "cannot bind to the ldap server, use enabled=false when the ldap server is under "
                  "maintenance: LDAP Result Code 49"),
            2);
  EXPECT_THAT(wrong.err, Not(HasSubstr("wrong-password")));
}

// An ldaps server that accepts the connection and never answers: the
// handshake ends at the check's limit, or at once on a stop signal.
TEST_F(SystemSettingTest, ASilentLdapsServerEndsAtTheLimitOrOnASignal) {
  // Raised in the server's handler and read by the test, which may be on different threads, so it
  // is atomic.
  std::atomic<int> accepted{0};
  base::http::testing::RawServer silent(
      [&](int fd) {
        ++accepted;
        base::http::testing::HoldSilently(fd);
      },
      "", true);
  // Built without a real slapd: the port of 1 is replaced below by the silent server's, and hosts
  // goes down to one entry, so one connection is waited for instead of two.
  Json j =
      Json::parse(SlapdSection({"127.0.0.1", 1, 1, "cn=admin,dc=example,dc=com", "pw", "dc=example,dc=com"}, "pw"));
  j["scheme"] = "ldaps";
  j["hosts"] = {"127.0.0.1"};
  j["port"] = silent.Port();
  j["secureSkip"] = true;
  PutSection("sourceOpenLDAP", j.dump());
  // The text stops before the cause, as the same handshake failure ends in "i/o timeout" at the
  // limit and in "context canceled" on a signal.
  const std::string prefix =
      "cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance: failed to connect: "
      "LDAP Result Code -1 \\\"Can't contact LDAP server\\\": TLS handshake: ";

  auto limited = Cli({"system-setting", "-section", "sourceOpenLDAP"});
  EXPECT_EQ(limited.exit_code, 1);
  EXPECT_EQ(limited.out, "");
  EXPECT_THAT(limited.err, HasSubstr(prefix + "i/o timeout"));

  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // The count carries over from the earlier runs, so a new connection is seen as a rise above
    // this value and not as a count above zero.
    const int before = accepted;
    auto p = support::RunningProcess::Start("morva-cli", {"system-setting", "-section", "sourceOpenLDAP"}, env_, "",
                                            std::chrono::seconds(60));
    // Waits up to 500 times 10 ms, about 5 seconds, for the connection; a signal sent sooner could
    // reach the command before the handshake and miss the case.
    for (int i = 0; i < 500 && accepted == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(accepted, before);
    p->Signal(sig);
    auto r = p->Wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(prefix + "context canceled"));
  }
}

class ObserverTest : public SystemSettingTest {
 protected:
  // The observer polls until a signal arrives, so it is started without waiting and the caller
  // gets the process to signal it. The 60 seconds bound a run that does not end.
  std::unique_ptr<support::RunningProcess> StartObserver(const std::string& interval) {
    return support::RunningProcess::Start("morva-cli", {"observer", "-interval", interval}, env_, "",
                                          std::chrono::seconds(60));
  }
  // Moves the sandbox's start time, which the observer polls for and takes as a restart when it
  // goes forward.
  void Restart() {
    auto a = sandbox_->Call("POST", "/_sandbox/restart");
    ASSERT_EQ(a.status, 200) << a.body;
  }
  // Waits until standard error holds `n` copies of text.
  static bool WaitForErrors(support::RunningProcess& p, const std::string& text, int n) {
    // Gives up after 300 pauses of 100 ms, about 30 seconds. More than n copies also pass, so a
    // test that needs an exact number checks Count afterwards.
    for (int i = 0; i < 300; ++i) {
      if (Count(p.ErrorsSoFar(), text) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
};

TEST_F(ObserverTest, PrintsTheSectionAfterRestartsWhenItChanged) {
  auto p = StartObserver("50ms");
  ASSERT_TRUE(WaitForErrors(*p, "starting the event observer...", 1));
  // Polls without a restart print nothing.
  while (RequestsTo("/p/server/env/status").size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(p->OutputSoFar(), "");

  Restart();
  ASSERT_TRUE(WaitForErrors(*p, "completed the restartedListener", 1)) << p->ErrorsSoFar();
  EXPECT_EQ(Count(p->OutputSoFar(), "\"GroupsByMemberFilterTemeplate\""), 1);
  EXPECT_THAT(p->OutputSoFar(), HasSubstr("\"bindPasswd\": \"***\""));
  const std::string err = p->ErrorsSoFar();
  // The section's listener finishes before the restart's, so a wait for the second line covers the
  // print as well. A missing first line fails too, as npos is not less than a found position.
  EXPECT_LT(err.find("completed the updatedSourceOpenLDAPListener"), err.find("completed the restartedListener"));
  EXPECT_THAT(err, HasSubstr("newEvent=\"type=updatedSystemSetting section=sourceOpenLDAP ("));

  // The same section again: nothing printed, the restart still logged.
  Restart();
  ASSERT_TRUE(WaitForErrors(*p, "completed the restartedListener", 2));
  // The counts run from the start of the process, so they stay at 1 when the second restart prints
  // nothing.
  EXPECT_EQ(Count(p->OutputSoFar(), "\"GroupsByMemberFilterTemeplate\""), 1);
  EXPECT_EQ(Count(p->ErrorsSoFar(), "completed the updatedSourceOpenLDAPListener"), 1);

  // A changed section is printed again; a failing poll does not stop it.
  PutSection("sourceOpenLDAP", R"({"hosts":["ldap.example.com"],"bindPasswd":"sandbox-new"})");
  // The 404 runs out after it is served. Waiting for its error line before the restart makes sure
  // the failed poll came first, and the third completed restart then shows that polling went on.
  sandbox_->SetFaults(Json::array(
      {{{"path", "/p/server/env/status"}, {"answers", {{{"status", 404}, {"body", {{"message", "gone"}}}}}}}}));
  ASSERT_TRUE(WaitForErrors(*p, "failed to get the status server environment", 1));
  Restart();
  ASSERT_TRUE(WaitForErrors(*p, "completed the restartedListener", 3));
  EXPECT_EQ(Count(p->OutputSoFar(), "\"GroupsByMemberFilterTemeplate\""), 2);
  EXPECT_THAT(p->OutputSoFar(), HasSubstr("\"ldap.example.com\""));
  EXPECT_THAT(p->OutputSoFar(), Not(HasSubstr("sandbox-new")));

  // A signal is the normal way to end the observer, so the status is 0, while an interrupted
  // section check or version request ends with 1.
  p->Signal(SIGINT);
  auto r = p->Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("failed to watch the subject")));
}

TEST_F(ObserverTest, BadSectionsAndBackwardClocksPrintNothing) {
  // The port is a string and not a number, so the section cannot be decoded after the restart. The
  // restart's listener completes all the same.
  PutSection("sourceOpenLDAP", R"({"port":"389"})");
  auto p = StartObserver("50ms");
  ASSERT_TRUE(WaitForErrors(*p, "starting the event observer...", 1));
  Restart();
  ASSERT_TRUE(WaitForErrors(*p, "completed the restartedListener", 1));
  EXPECT_THAT(p->ErrorsSoFar(), HasSubstr("msg=\"failed to get the system setting\""));
  EXPECT_EQ(p->OutputSoFar(), "");

  // A start time set back is no restart.
  auto a = sandbox_->Call("POST", "/_sandbox/restart", R"({"startedAt":"2000-01-01T00:00:00Z"})");
  ASSERT_EQ(a.status, 200);
  // Counting from here asks for three further polls after the clock was set back, so the observer
  // has met the older start time before the restarts are counted again.
  const size_t polls = RequestsTo("/p/server/env/status").size();
  while (RequestsTo("/p/server/env/status").size() < polls + 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Count(p->ErrorsSoFar(), "completed the restartedListener"), 1);

  p->Signal(SIGTERM);
  EXPECT_EQ(p->Wait().exit_code, 0);
}

TEST_F(ObserverTest, AFailedFirstPollEndsTheCommand) {
  // A failure of the first poll ends the command with status 1; once the observer runs, the same
  // 404 is logged and polling goes on.
  sandbox_->SetFaults(Json::array(
      {{{"path", "/p/server/env/status"}, {"answers", {{{"status", 404}, {"body", {{"message", "gone"}}}}}}}}));
  auto r = Cli({"observer", "-interval", "10ms"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to watch the subject\" err=\"failed to get the status server "
                               "environment: failed to request: got 404 error: gone\""));
}

TEST_F(ObserverTest, AnIntervalOfZeroOrLessIsAUsageError) {
  for (const std::string interval : {"0s", "-1s"}) {
    auto r = Cli({"observer", "-interval", interval});
    EXPECT_EQ(r.exit_code, 2) << interval;
    EXPECT_EQ(r.out, "") << interval;
    // The interval is refused while the flags are read, before the observer logs its start or
    // polls, and the usage text follows the message.
    EXPECT_THAT(r.err, HasSubstr("invalid value \"" + interval +
                                 "\" for flag -interval: polling interval must be positive\nobserver -interval 3s:\n"))
        << interval;
    EXPECT_THAT(r.err, Not(HasSubstr("starting the event observer")));
  }
  EXPECT_TRUE(RequestsTo("/p/server/env/status").empty());
}

}  // namespace
}  // namespace tests
