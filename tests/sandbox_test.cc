// The sandbox as the client's tests use it: logins and tokens that expire,
// credential checks, history records, fault scripts and the request log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sandbox/request_log.h"
#include "tests/support/process.h"
#include "tests/support/sandbox_process.h"

namespace tests {
namespace {

using nlohmann::json;
using support::HttpAnswer;
using support::SandboxOptions;
using support::SandboxProcess;

// Text that is not JSON gives a discarded value instead of an exception, so contains() on it is
// false and the check fails with its own message.
json Body(const HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

support::Env Bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

class SandboxAuthTest : public ::testing::Test {
 protected:
  // Two accounts come from the environment, one per line. The name ends at the first colon, so
  // "admin:s3:cret" is user admin with password "s3:cret", which is what the tests log in with.
  SandboxAuthTest()
      : sb_(SandboxOptions{.args = {"--ldap-user", "cn=u,dc=example:pw2", "--basic", "b:bpw"},
                           .env = {{"SANDBOX_ACCOUNTS", "admin:s3:cret\nother:x"}}}) {}

  // `kind` becomes part of the path: "account" posts to /auth/account/login. The status check is
  // EXPECT because ASSERT cannot be used in a function that returns a value; after a failure the
  // caller still gets the parsed body.
  json Login(const std::string& kind, const std::string& user, const std::string& pw) {
    HttpAnswer a = sb_.Call("POST", "/auth/" + kind + "/login", json{{"userName", user}, {"password", pw}}.dump());
    EXPECT_EQ(a.status, 200) << a.body;
    return Body(a);
  }

  SandboxProcess sb_;
};

TEST_F(SandboxAuthTest, TokensRefreshAndExpireOnDemand) {
  ASSERT_TRUE(sb_.Ok());
  json login = Login("account", "admin", "s3:cret");
  ASSERT_TRUE(login.contains("accessToken") && login.contains("ppolicy"));
  EXPECT_FALSE(login.contains("dn"));
  std::string access = login["accessToken"], refresh = login["refreshToken"];
  EXPECT_NE(access, refresh);
  EXPECT_EQ(sb_.Call("GET", "/p/ping", "", Bearer(access)).status, 200);

  // Without an argument only the access token ends. The refresh token has to outlive this call,
  // since the renewal below depends on it.
  sb_.Expire();
  EXPECT_EQ(sb_.Call("GET", "/p/ping", "", Bearer(access)).status, 401);
  // The two refusals come before the good refresh on purpose: the token must be tied to its user
  // and its login kind, and a refused try must not use it up, or the third request would not get
  // 200.
  HttpAnswer wrong_user =
      sb_.Call("POST", "/auth/account/refresh", json{{"userName", "other"}, {"refreshToken", refresh}}.dump());
  EXPECT_EQ(wrong_user.status, 401);
  HttpAnswer wrong_kind =
      sb_.Call("POST", "/auth/ldap/refresh", json{{"userName", "admin"}, {"refreshToken", refresh}}.dump());
  EXPECT_EQ(wrong_kind.status, 401);
  HttpAnswer renewed =
      sb_.Call("POST", "/auth/account/refresh", json{{"userName", "admin"}, {"refreshToken", refresh}}.dump());
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  std::string access2 = Body(renewed)["accessToken"];
  EXPECT_EQ(sb_.Call("GET", "/p/ping", "", Bearer(access2)).status, 200);

  // Now the refresh token ends too, so the very request that was answered with 200 above gets 401.
  sb_.Expire(/*refresh_too=*/true);
  EXPECT_EQ(
      sb_.Call("POST", "/auth/account/refresh", json{{"userName", "admin"}, {"refreshToken", refresh}}.dump()).status,
      401);
}

TEST_F(SandboxAuthTest, LdapLoginCarriesTheDnAndLogoutEndsTheSession) {
  ASSERT_TRUE(sb_.Ok());
  json login = Login("ldap", "cn=u,dc=example", "pw2");
  EXPECT_EQ(login["dn"], "cn=u,dc=example");
  std::string access = login["accessToken"];
  // Logout has to end both tokens of the session: the access token fails on ping, and the refresh
  // token fails although nothing has expired.
  EXPECT_EQ(sb_.Call("POST", "/p/ldap/logout", "", Bearer(access)).status, 204);
  EXPECT_EQ(sb_.Call("GET", "/p/ping", "", Bearer(access)).status, 401);
  EXPECT_EQ(sb_.Call("POST", "/auth/ldap/refresh",
                     json{{"userName", "cn=u,dc=example"}, {"refreshToken", login["refreshToken"]}}.dump())
                .status,
            401);
  // A second logout is 401, not 204, because the bearer token no longer passes the credential
  // check in front of the path.
  EXPECT_EQ(sb_.Call("POST", "/p/ldap/logout", "", Bearer(access)).status, 401);
}

TEST_F(SandboxAuthTest, CredentialsAreChecked) {
  ASSERT_TRUE(sb_.Ok());
  // Two rows are near misses. Password "s3" is the real one cut at its inner colon, so it would
  // pass if the account were split wrongly. The "unknown user" row sends a valid account pair to
  // the LDAP login, which must not accept users of the other kind.
  struct Case {
    std::string name;
    std::string method, path, body;
    support::Env headers;
    int status;
  } cases[] = {
      {"wrong password", "POST", "/auth/account/login", R"({"userName":"admin","password":"s3"})", {}, 401},
      {"unknown user", "POST", "/auth/ldap/login", R"({"userName":"admin","password":"s3:cret"})", {}, 401},
      {"not JSON", "POST", "/auth/account/login", "{", {}, 400},
      {"no credentials", "GET", "/p/ping", "", {}, 401},
      {"basic", "GET", "/p/ping", "", {{"Authorization", "Basic YjpicHc="}}, 200},
      {"basic wrong", "GET", "/p/ping", "", {{"Authorization", "Basic Yjp4"}}, 401},
      {"unknown bearer", "GET", "/p/ping", "", Bearer("nope"), 401},
      {"version is open", "GET", "/status/version", "", {}, 200},
  };
  for (const Case& c : cases) {
    HttpAnswer a = sb_.Call(c.method, c.path, c.body, c.headers);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    // Each refusal must also explain itself in JSON. A plain text error page would parse to a
    // discarded value and fail here.
    if (a.status >= 400) {
      EXPECT_TRUE(Body(a).contains("message")) << c.name;
    }
  }
}

TEST(SandboxTest, PingVersionAndHistoriesWithoutAuth) {
  SandboxProcess sb({.args = {"--auth", "none", "--morva-version", "9.9.9"}});
  ASSERT_TRUE(sb.Ok());
  json version = Body(sb.Call("GET", "/status/version"));
  EXPECT_EQ(version["morvaVersion"], "9.9.9");
  // Pins the number of fields, so adding or removing one in the version answer means changing this
  // line.
  EXPECT_EQ(version.size(), 5u);

  json pong = Body(sb.Call("GET", "/p/ping"));
  EXPECT_EQ(pong["message"], "pong");
  EXPECT_EQ(pong["realIP"], "127.0.0.1");
  // The port is picked anew for a connection, so only the part before it can be compared; realIP
  // carries no port and is compared whole.
  EXPECT_TRUE(std::string(pong["remoteAddr"]).starts_with("127.0.0.1:"));

  // Each turn starts from a full record and erases one key, so a 400 can only be due to that key.
  for (const char* missing : {"type", "result", "failedType", "message"}) {
    json req = {{"type", "IDFederation"},
                {"result", "Failed"},
                {"failedType", "ClientFailed"},
                {"message", "failed to get ping"}};
    req.erase(missing);
    EXPECT_EQ(sb.Call("POST", "/p/history", req.dump()).status, 400) << missing;
  }
  json req = {{"type", "IDFederation"},
              {"result", "Failed"},
              {"failedType", "ClientFailed"},
              {"message", "failed to get ping"},
              {"detail", {{"err", "boom"}}}};
  HttpAnswer created = sb.Call("POST", "/p/history", req.dump());
  ASSERT_EQ(created.status, 201);
  json stored = sb.Histories();
  // Exactly one: the four refused posts above must have left nothing behind.
  ASSERT_EQ(stored.size(), 1u);
  // The answer to the post is the stored record itself, with the id and time the server added, not
  // an echo of the request.
  EXPECT_EQ(stored[0], Body(created));
  EXPECT_EQ(stored[0]["detail"]["err"], "boom");
  EXPECT_EQ(stored[0]["id"].get<std::string>().size(), 24u);
  EXPECT_TRUE(stored[0].contains("registeredAt"));
}

TEST(SandboxTest, FaultScriptIsConsumedInOrder) {
  SandboxProcess sb({.args = {"--auth", "none"}});
  ASSERT_TRUE(sb.Ok());
  // A matching request takes the next answer, and `times` keeps one in place for that many
  // requests. GETs of ping therefore see 503, 503, a dropped connection, 429, and then the normal
  // 200. The POST in between matches no rule and must not use up an answer.
  sb.SetFaults(json::parse(R"([
    {"method": "GET", "path": "/p/ping", "answers": [
      {"status": 503, "headers": {"Retry-After": "1"}, "body": {"message": "busy"}, "times": 2},
      {"drop": true},
      {"status": 429, "body": "slow down"}]}])"));
  HttpAnswer first = sb.Call("GET", "/p/ping");
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.headers["Retry-After"], "1");
  EXPECT_EQ(Body(first)["message"], "busy");
  EXPECT_EQ(sb.Call("GET", "/p/ping").status, 503);
  EXPECT_EQ(sb.Call("POST", "/p/ping").status, 405);  // other methods pass
  EXPECT_EQ(sb.Call("GET", "/p/ping").status, 0);     // dropped
  HttpAnswer text = sb.Call("GET", "/p/ping");
  EXPECT_EQ(text.status, 429);
  EXPECT_EQ(text.body, "slow down");
  // A used-up rule stays in the list with no answers left, and the next ping falls through to the
  // real handler.
  EXPECT_EQ(sb.Faults()[0]["answers"].size(), 0u);
  EXPECT_EQ(sb.Call("GET", "/p/ping").status, 200);
  // Six are the 503 twice, the 405, the dropped one, the 429 and the final 200. Setting and
  // reading the faults adds no entries.
  EXPECT_EQ(sb.Requests().size(), 6u);  // faulted requests are recorded too

  // 7 is no HTTP status, so the script is refused when it is posted rather than when a request
  // would meet it.
  EXPECT_EQ(sb.Call("POST", "/_sandbox/faults", R"({"rules":[{"path":"/x","answers":[{"status":7}]}]})").status, 400);
}

TEST(SandboxTest, RecordsGetBodiesHeadersAndUploadSizes) {
  SandboxProcess sb({.args = {"--auth", "none"}});
  ASSERT_TRUE(sb.Ok());
  sb.Call("GET", "/p/user", R"({"dn":"cn=a"})", {{"Authorization", "Bearer t"}});

  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("sandbox-upload-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The stream lives in its own block so that it is flushed and closed before curl opens the
    // file.
    std::ofstream f(dir / "big.csv", std::ios::binary);
    // 40 blocks of 1 MiB make 41,943,040 bytes, the 40u << 20 expected below.
    std::string block(1 << 20, 'a');
    for (int i = 0; i < 40; ++i) f << block;
  }
  // Real curl, streaming the file chunked as the client's uploads do.
  support::RunResult up = support::Run(
      "curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Transfer-Encoding: chunked", "-F",
               "file=@" + (dir / "big.csv").string(), "-F", "mode=add", sb.Url() + "/p/ldap/management/csv/upload"});
  // Run has waited for curl to end, so the file is no longer needed, and removing it before the
  // checks leaves nothing behind when an ASSERT returns early.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(up.exit_code, 0) << up.err;

  json reqs = sb.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["method"], "GET");
  EXPECT_EQ(reqs[0]["body"], R"({"dn":"cn=a"})");
  // The header is kept in masked form, not dropped. The expected text comes from MaskCredential,
  // so the test does not depend on how a mask looks.
  EXPECT_EQ(reqs[0]["headers"]["Authorization"], sandbox::MaskCredential("Bearer t"));
  EXPECT_EQ(reqs[1]["chunked"], true);
  // Parts are logged in the order of curl's -F options. The second holds just "add", hence its
  // size of 3.
  ASSERT_EQ(reqs[1]["multipart"].size(), 2u);
  EXPECT_EQ(reqs[1]["multipart"][0]["filename"], "big.csv");
  EXPECT_EQ(reqs[1]["multipart"][0]["size"], 40u << 20);
  EXPECT_EQ(reqs[1]["multipart"][1]["size"], 3u);

  sb.Reset();
  EXPECT_TRUE(sb.Requests().empty());
}

TEST(SandboxTest, RequestLogKeepsNoCredentials) {
  SandboxProcess sb({.args = {"--auth", "none"}});
  ASSERT_TRUE(sb.Ok());
  struct Case {
    std::string method, path, body;
    support::Env headers;
    std::string logged_body;  // as the log keeps it
  };
  // Secret values are masked at any depth shown here while the rest of the JSON keeps its text and
  // key order; the body that is not JSON is replaced whole. The checks after the loop use
  // positions 5 and 7 of this table, so add new rows at the end.
  const std::vector<Case> cases = {
      {"POST",
       "/auth/account/login",
       R"({"userName":"admin","password":"pw-1"})",
       {},
       R"({"userName":"admin","password":"***"})"},
      {"POST",
       "/auth/ldap/refresh",
       R"({"userName":"u","refreshToken":"rt-2"})",
       {},
       R"({"userName":"u","refreshToken":"***"})"},
      {"POST",
       "/p/user",
       R"({"entries":[{"uid":"a","userPassword":"pw-3"}],"n":1})",
       {},
       R"({"entries":[{"uid":"a","userPassword":"***"}],"n":1})"},
      {"PUT",
       "/p/system/setting/ldap",
       R"({"bindDN":"cn=x","clientSecret":"pw-4"})",
       {},
       R"({"bindDN":"cn=x","clientSecret":"***"})"},
      {"POST", "/p/anything", "password=pw-5", {}, "***"},
      {"GET", "/p/ping", "", {{"Authorization", "Basic pw-6"}, {"Cookie", "session=pw-7"}}, ""},
      {"GET", "/p/user", R"({"dn":"cn=a"})", {}, R"({"dn":"cn=a"})"},  // nothing to mask: kept as sent
      {"GET", "/p/ping?access_token=pw-8&x=1", "", {}, ""},
  };
  // The answers are ignored: a request has to be logged, and masked, whatever status it gets.
  for (const auto& c : cases) sb.Call(c.method, c.path, c.body, c.headers);
  json reqs = sb.Requests();
  ASSERT_EQ(reqs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(reqs[i]["body"], cases[i].logged_body) << cases[i].path;
    // Searching the whole entry finds a secret that slipped into any field, not just the body. The
    // token "rt-2" lacks the "pw-" prefix and is covered by the body comparison above.
    for (int n = 1; n <= 8; ++n) {
      EXPECT_EQ(reqs[i].dump().find("pw-" + std::to_string(n)), std::string::npos) << reqs[i].dump();
    }
  }
  EXPECT_EQ(reqs[5]["headers"]["Authorization"], sandbox::MaskCredential("Basic pw-6"));
  EXPECT_EQ(reqs[5]["headers"]["Cookie"], sandbox::MaskCredential("session=pw-7"));
  EXPECT_EQ(reqs[7]["query"], "access_token=***&x=1");
  // Different credentials give different masks, so the log can still show that a client changed
  // its token.
  EXPECT_NE(sandbox::MaskCredential("Bearer a"), sandbox::MaskCredential("Bearer b"));
}

TEST(SandboxTest, ServesTlsAndStopsCleanlyOnSigterm) {
  auto dir = std::filesystem::temp_directory_path() / ("sandbox-tls-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // -nodes leaves the key without a passphrase, so neither openssl nor the server has to ask for
  // one. Both files must exist before the server starts.
  support::RunResult gen = support::Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                                    "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert});
  ASSERT_EQ(gen.exit_code, 0) << gen.err;
  SandboxProcess sb({.args = {"--auth", "none"}, .tls_cert_file = cert, .tls_key_file = key});
  ASSERT_TRUE(sb.Ok());
  EXPECT_TRUE(sb.Url().starts_with("https://"));
  EXPECT_EQ(Body(sb.Call("GET", "/p/ping"))["message"], "pong");
  // Exit code 0 means the server handled the signal and left by itself; dying from SIGTERM would
  // show as 128 + 15 = 143.
  support::RunResult stopped = sb.Stop();
  EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
  std::filesystem::remove_all(dir);
}

TEST(SandboxTest, BadOptionsAreUsageErrors) {
  // The first list spells out its type because the bare braces after it give the loop nothing to
  // deduce one from.
  for (std::vector<std::string> args : {std::vector<std::string>{"--auth", "maybe"},
                                        {"--access-ttl", "soon"},
                                        {"--account", "nopassword"},
                                        {"--tls-cert", "/nonexistent"},
                                        {"--bogus"}}) {
    // The short limit covers an option that is wrongly accepted: the server would then keep
    // running, and is killed after 10 seconds instead of holding up the test.
    support::RunResult r = support::Run("morva-sandbox", args, {}, "", std::chrono::seconds(10));
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_NE(r.err.find("usage: morva-sandbox"), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace tests
