// The tenvey program as operators and scripts see it, against loopback
// stand-ins for the token endpoint and Graph: what it prints, what the
// endpoints receive, TLS, proxies and the time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/hostile.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tests/tenvey/stand_ins.h"

namespace tests::tenvey {
namespace {

using support::Env;
using support::RunResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBin = TENVEY_BIN;
// Holds characters that form encoding must change (plus, ampersand, equals, space, percent, slash,
// question mark, hash) and a two-byte UTF-8 letter, so a slip in encoding shows in the token
// request body.
constexpr char kSecret[] = "Zx~9+q&s=t %2F/?#\xc3\xa9";
constexpr char kToken[] = "eyJ0eXAi.token-value";

const std::string kTokenAnswer = std::string(R"({"token_type":"Bearer","expires_in":3599,"ext_expires_in":3599,)") +
                                 R"("access_token":")" + kToken + R"("})";
const std::string kSkusAnswer = R"({"@odata.context":"https://graph/v1.0/$metadata#subscribedSkus","value":[
  {"skuId":"a-1","skuPartNumber":"SKU_A","capabilityStatus":"Enabled","servicePlans":[
    {"servicePlanName":"PLAN_1","servicePlanId":"p1","appliesTo":"User","provisioningStatus":"Success"},
    {"servicePlanName":"COMPANY_PLAN","servicePlanId":"pc","appliesTo":"Company"},
    {"servicePlanName":"PLAN_2","servicePlanId":"p2","appliesTo":"User"}]},
  {"skuId":"b-2","skuPartNumber":"SKU_B","servicePlans":[]},
  {"skuId":"c-3","skuPartNumber":"SKU_C","servicePlans":[{"servicePlanName":"ONLY_COMPANY","appliesTo":"Company"}]}
]})";
// What kSkusAnswer must print. Plans that apply to "Company" are left out. SKU_B has an empty plan
// list and gets no "Plans:" heading, while SKU_C has one company plan and keeps the heading with
// nothing under it.
const std::string kListing =
    "License: SKU_A\n  Plans:\n    PLAN_1\n    PLAN_2\n"
    "License: SKU_B\n"
    "License: SKU_C\n  Plans:\n";

// A final newline adds no empty last line and an empty text gives no lines, so the size is the
// number of records printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "msg=..." part of each log line, in order.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> out;
  // The value of msg is either a quoted string with backslash escapes or a bare word. A line with
  // level=INFO and msg="set log level" gives INFO "set log level": quotes and escapes stay, so
  // expectations must spell them out. Fields after msg are dropped, and lines that do not match
  // are skipped.
  static const std::regex kMsg(" level=([A-Z]+) source=[^ ]+ msg=(\"(?:[^\"\\\\]|\\\\.)*\"|[^ ]+)");
  for (const auto& line : Lines(err)) {
    std::smatch m;
    if (std::regex_search(line, m, kMsg)) out.push_back(m[1].str() + " " + m[2].str());
  }
  return out;
}

std::string Loopback(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// The three tenant settings and the two endpoints.
Env TenantEnv(const std::string& tenant, const std::string& login, const std::string& graph) {
  return {{"TENVEY_CLIENT_ID", "11111111-2222-3333-4444-555555555555"},
          {"TENVEY_CLIENT_SECRET", kSecret},
          {"TENVEY_TENANT_ID", tenant},
          {"TENVEY_LOGIN_ENDPOINT", login},
          {"TENVEY_GRAPH_ENDPOINT", graph}};
}

// The secret and the token never show, in any form a log line or the
// output could carry.
void ExpectNoSecrets(const RunResult& r) {
  // "Zx~9" is the start of the secret that form and URL encoding leave unchanged, so it also
  // catches the secret in its encoded form.
  for (const std::string& s : {std::string(kSecret), std::string("Zx~9"), std::string(kToken)}) {
    EXPECT_THAT(r.out, Not(HasSubstr(s)));
    EXPECT_THAT(r.err, Not(HasSubstr(s)));
  }
}

// Gives each test its own pair of plain HTTP endpoints with good answers, so the requests they
// recorded are those of that test alone. Tests that need a failure replace an answer or a setting
// before they run the program.
class TenveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    login_.Answer(200, kTokenAnswer);
    graph_.Answer(200, kSkusAnswer);
  }

  Env TenantEnv() {
    // The login endpoint ends in a slash and the Graph one does not; the request checks expect
    // single slashes for both. The qualified name is needed because this method hides the free
    // function of the same name.
    return tenvey::TenantEnv("contoso.onmicrosoft.com", Loopback(login_.Port()) + "/", Loopback(graph_.Port()));
  }

  RunResult Tenvey(std::vector<std::string> args, Env env) {
    auto r = support::Run(kBin, std::move(args), std::move(env));
    ExpectNoSecrets(r);
    return r;
  }

  Endpoint login_;
  Endpoint graph_;
};

const std::string kTopUsage =
    "Usage: tenvey <flags> <subcommand> <subcommand args>\n"
    "\n"
    "Subcommands:\n"
    "\tcommands         list all command names\n"
    "\tflags            describe all known top-level flags\n"
    "\thelp             describe subcommands and their syntax\n"
    "\tlistskus         Get TEN-VEY skus information\n"
    "\n"
    "\n"
    "Use \"tenvey flags\" for a list of top-level flags\n";

// The same usage text goes to standard error for -h and to standard output for the help command.
// An unknown flag of a subcommand ends with status 2 and that subcommand's help. None of these
// runs may ask for a token, although the settings are complete.
TEST_F(TenveyTest, FrameAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"-h"}, 0, "", kTopUsage},
      {{"help"}, 0, kTopUsage, ""},
      {{"help", "listskus"}, 0, "listskus:\n\tGet TEN-VEY skus information.\n", ""},
      {{"commands"}, 0, "help\nflags\ncommands\nlistskus\n", ""},
      {{"listskus", "-x"}, 2, "", "flag provided but not defined: -x\nlistskus:\n\tGet TEN-VEY skus information.\n"},
  };
  for (const auto& c : cases) {
    auto r = Tenvey(c.args, TenantEnv());
    EXPECT_EQ(r.exit_code, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_TRUE(login_.Got().empty());
}

TEST_F(TenveyTest, MissingSettingsStopEveryCommand) {
  Env partial = TenantEnv();
  partial.erase("TENVEY_CLIENT_ID");
  partial.erase("TENVEY_TENANT_ID");
  // Every command, help and the built-ins included, runs after the settings.
  for (auto args :
       {std::vector<std::string>{"listskus"}, std::vector<std::string>{"help"}, std::vector<std::string>{"commands"},
        std::vector<std::string>{"flags"}, std::vector<std::string>{"listskus", "-h"}, std::vector<std::string>{}}) {
    auto r = Tenvey(args, partial);
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // The usage text names listskus, so this shows that no usage was printed beside the settings
    // error, not even for help.
    EXPECT_THAT(r.err, Not(HasSubstr("listskus")));
    // Both missing variables stand in one record; the client secret is set and so is not named.
    EXPECT_THAT(Messages(r.err),
                ElementsAre(R"(ERROR "failed to parse: env: required environment variable \"TENVEY_CLIENT_ID\" is )"
                            R"(not set; required environment variable \"TENVEY_TENANT_ID\" is not set")"));
  }
  // The top-level -h answers before them.
  auto help = Tenvey({"-h"}, {});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, kTopUsage);
  // A bad endpoint is a settings failure too; -version needs no settings.
  Env env = TenantEnv();
  env["TENVEY_GRAPH_ENDPOINT"] = "http://graph.example";
  auto bad = Tenvey({"listskus"}, env);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_THAT(bad.err, HasSubstr(R"(msg="failed to parse: env: parse error on field \"GraphEndpoint\")"));
  auto version = Tenvey({"-version"}, {});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_THAT(version.out, ::testing::StartsWith("revision: "));
  EXPECT_TRUE(login_.Got().empty());
  EXPECT_TRUE(graph_.Got().empty());
}

// Pins the whole exchange: one token request, then one Graph request carrying that token. With
// -verbose the log shows each step in order; without it a good run logs only the last of these
// records, as EmptyTenantPrintsNothing checks.
TEST_F(TenveyTest, ListsSkusAndSendsExactRequests) {
  auto r = Tenvey({"-verbose", "listskus"}, TenantEnv());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kListing);
  EXPECT_THAT(
      Messages(r.err),
      ElementsAre(R"(INFO "set log level")", R"(DEBUG "set verbose mode")", R"(DEBUG "get ten-vey config success")",
                  R"(DEBUG "get access token start")", R"(DEBUG "get access token successfully finished")",
                  R"(DEBUG "get subscribed skus start")", R"(DEBUG "get subscribed skus successfully finished")",
                  R"(INFO "get ten-vey skus information finished")"));

  auto token = login_.Got();
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].method, "POST");
  EXPECT_EQ(token[0].target, "/contoso.onmicrosoft.com/oauth2/v2.0/token");
  EXPECT_EQ(token[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(token[0].authorization, "");
  // The field order is fixed too. The scope is the Graph endpoint followed by "/.default". In the
  // secret a space becomes "+", a real "+" becomes "%2B", and the literal "%2F" becomes "%252F",
  // so that decoding gives back the same bytes.
  EXPECT_EQ(token[0].body, "client_id=11111111-2222-3333-4444-555555555555&scope=http%3A%2F%2F127.0.0.1%3A" +
                               std::to_string(graph_.Port()) +
                               "%2F.default&client_secret=Zx~9%2Bq%26s%3Dt+%252F%2F%3F%23%C3%A9"
                               "&grant_type=client_credentials");
  auto skus = graph_.Got();
  ASSERT_EQ(skus.size(), 1u);
  EXPECT_EQ(skus[0].method, "GET");
  EXPECT_EQ(skus[0].target, "/v1.0/subscribedSkus");
  EXPECT_EQ(skus[0].authorization, std::string("Bearer ") + kToken);
  EXPECT_EQ(skus[0].content_type, "application/json");
  EXPECT_EQ(skus[0].body, "");
}

TEST_F(TenveyTest, EmptyTenantPrintsNothing) {
  // A tenant without SKUs is a success: status 0 and the finishing record, but no heading or other
  // text on standard output.
  graph_.Answer(200, R"({"value":[]})");
  auto r = Tenvey({"listskus"}, TenantEnv());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(Messages(r.err), ElementsAre(R"(INFO "get ten-vey skus information finished")"));
}

TEST_F(TenveyTest, LostOutputFailsTheRun) {
  using support::Stream;
  for (const auto& [target, text] : support::HostileStreams()) {
    SCOPED_TRACE(text);
    auto r = support::RunWithStreams(kBin, {"listskus"}, TenantEnv(), target, Stream::kCollected);
    ExpectNoSecrets(r);
    EXPECT_EQ(r.exit_code, 1);
    // The finishing record comes before the write error, so a script must go by the exit status
    // and not by that record.
    EXPECT_THAT(Messages(r.err), ElementsAre(R"(INFO "get ten-vey skus information finished")",
                                             std::string(R"(ERROR "write /dev/stdout: )") + text + "\""));
    // The help command sends no request, so the failed write is its only record.
    r = support::RunWithStreams(kBin, {"help"}, TenantEnv(), target, Stream::kCollected);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(Messages(r.err), ElementsAre(std::string(R"(ERROR "write /dev/stdout: )") + text + "\""));
    // Losing the log lines fails nothing.
    r = support::RunWithStreams(kBin, {"listskus"}, TenantEnv(), Stream::kCollected, target);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kListing);
  }
  // Each run asked once: no listing reached an endpoint instead.
  EXPECT_EQ(graph_.Got().size(), 6u);
  // Three hostile streams with two listskus runs each make the six requests; help adds none. With
  // a standard stream closed, the next socket opened can get its descriptor number, and a listing
  // written to that number would go into a connection. The bodies are searched for that.
  for (const auto& got : graph_.Got()) EXPECT_THAT(got.body, Not(HasSubstr("License:")));
  for (const auto& got : login_.Got()) EXPECT_THAT(got.body, Not(HasSubstr("License:")));
}

TEST_F(TenveyTest, FailuresEndWithTheirRecordAndNoOutput) {
  struct Case {
    int token_status;
    std::string token_body;
    int skus_status;
    std::string skus_body;
    std::string msg, err;
  };
  // One stage fails at a time: the token request in the first three cases, the Graph request in
  // the last two. In the second case the server's text holds a carriage return, a newline and an
  // escape character. The program writes them as \x0d, \n and \x1b, the log's quoting doubles each
  // backslash, and the C++ literal doubles it again, hence four in the source.
  const Case cases[] = {
      {401, R"({"error":"invalid_client"})", 200, kSkusAnswer, "cannot get access token",
       "err=\"unexpected status code 401: invalid_client\""},
      {400,
       std::string(R"({"error":"invalid_client","error_description":"AADSTS7000215: Invalid client secret )") +
           R"(provided.\r\nTrace ID: 1\u001b[0m","error_codes":[7000215]})",
       200, kSkusAnswer, "cannot get access token",
       "err=\"unexpected status code 400: invalid_client: AADSTS7000215: Invalid client secret "
       "provided.\\\\x0d\\\\nTrace "
       "ID: 1\\\\x1b[0m\""},
      {200, "<html>", 200, kSkusAnswer, "cannot get access token",
       "err=\"failed to decode the access token: invalid character '<' looking for beginning of value\""},
      {200, kTokenAnswer, 403, R"({"error":{"code":"Authorization_RequestDenied"}})",
       "cannot get subscribed skus information", "err=\"unexpected status code 403\""},
      {200, kTokenAnswer, 200, R"({"value":[{"skuPartNumber":5}]})", "cannot get subscribed skus information",
       "err=\"failed to decode the subscribed skus: json: cannot unmarshal number into Go struct field "
       "TENVEYSubscribedSku.value.skuPartNumber of type string\""},
  };
  for (const auto& c : cases) {
    login_.Answer(c.token_status, c.token_body);
    graph_.Answer(c.skus_status, c.skus_body);
    auto r = Tenvey({"listskus"}, TenantEnv());
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    // Exactly one line means no finishing record after a failure, and no line break from the
    // server's text reaching the log.
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("level=ERROR source="));
    // The closing newline pins the end of the record: nothing may follow the err field.
    EXPECT_THAT(r.err, HasSubstr("msg=\"" + c.msg + "\" " + c.err + "\n"));
  }

  // Nothing listening on the token endpoint.
  Env env = TenantEnv();
  int closed = base::http::testing::ClosedPort();
  env["TENVEY_LOGIN_ENDPOINT"] = Loopback(closed);
  auto r = Tenvey({"listskus"}, env);
  EXPECT_EQ(r.exit_code, 1);
  // The login endpoint has no final slash here, unlike the fixture's, and the path in the message
  // is still the same. The URL is quoted inside a quoted value, so its quotes appear escaped.
  EXPECT_THAT(r.err, HasSubstr("msg=\"cannot get access token\" err=\"Post \\\"" + Loopback(closed) +
                               "/contoso.onmicrosoft.com/oauth2/v2.0/token\\\": dial tcp 127.0.0.1:" +
                               std::to_string(closed) + ": connect: connection refused\""));
}

// SKU and plan names are the server's text: what reaches the terminal has
// no control character, and no name can forge a line a script reads.
TEST_F(TenveyTest, HostileNamesAreEscaped) {
  // The raw string keeps the JSON escapes, so the program itself decodes them into control
  // characters. Newline and tab must come out as \n and \t, other controls as \x and two hex
  // digits, including DEL and U+009B, which some terminals take as the start of a control
  // sequence. Ordinary letters outside ASCII pass unchanged.
  graph_.Answer(200, R"({"value":[
    {"skuPartNumber":"SKU_A\nLicense: FORGED","servicePlans":[
      {"servicePlanName":"\u001b[2J\u001b]0;pwned\u0007PLAN","appliesTo":"User"},
      {"servicePlanName":"C1 \u009b31m and DEL \u007f","appliesTo":"User"},
      {"servicePlanName":"Büro\tプラン","appliesTo":"User"}]},
    {"skuPartNumber":"NUL\u0000CR\r","servicePlans":[]}]})");
  auto r = Tenvey({"listskus"}, TenantEnv());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "License: SKU_A\\nLicense: FORGED\n"
            "  Plans:\n"
            "    \\x1b[2J\\x1b]0;pwned\\x07PLAN\n"
            "    C1 \\x9b31m and DEL \\x7f\n"
            "    Büro\\tプラン\n"
            "License: NUL\\x00CR\\x0d\n");
  // Two SKUs were sent, so two lines may start with "License: ". The forged one sits in the middle
  // of the first line, after an escaped newline, and is not counted.
  size_t licences = 0;
  for (const auto& line : Lines(r.out)) licences += line.starts_with("License: ") ? 1 : 0;
  EXPECT_EQ(licences, 2u);
}

TEST_F(TenveyTest, TenantIdIsEscaped) {
  Env env = TenantEnv();
  // The tenant id must stay one path segment: each slash becomes %2F, "?" becomes %3F and "#"
  // becomes %23, while dots and "=" stay. Left as they are, these characters would move the
  // request to another path or cut it short.
  env["TENVEY_TENANT_ID"] = "../v1.0/subscribedSkus?x=#";
  auto r = Tenvey({"listskus"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(login_.Got().size(), 1u);
  EXPECT_EQ(login_.Got()[0].target, "/..%2Fv1.0%2FsubscribedSkus%3Fx=%23/oauth2/v2.0/token");
  // Two dots hold nothing to escape, yet as a segment they mean the parent directory. The id is
  // refused before any request, so the login count below stays at 1.
  env["TENVEY_TENANT_ID"] = "..";
  auto dots = Tenvey({"listskus"}, env);
  EXPECT_EQ(dots.exit_code, 1);
  EXPECT_THAT(dots.err, HasSubstr(R"(msg="cannot get access token" err="invalid tenant id \"..\"")"));
  EXPECT_EQ(login_.Got().size(), 1u);
}

// TLS stand-ins: a certificate the system does not trust fails; the same
// certificate named in SSL_CERT_FILE is trusted.
TEST(TenveyTLS, CertificatesAreChecked) {
  // The certificate names the address the URLs use, so the first run can fail only because its
  // signer is unknown, not because of a name mismatch.
  TestCertificate cert("IP:127.0.0.1");
  ASSERT_TRUE(cert.Ok());
  Endpoint login(cert.Cert(), cert.Key());
  Endpoint graph(cert.Cert(), cert.Key());
  login.Answer(200, kTokenAnswer);
  graph.Answer(200, kSkusAnswer);
  Env env = TenantEnv("t", "https://127.0.0.1:" + std::to_string(login.Port()),
                      "https://127.0.0.1:" + std::to_string(graph.Port()));
  auto untrusted = support::Run(kBin, {"listskus"}, env);
  ExpectNoSecrets(untrusted);
  EXPECT_EQ(untrusted.exit_code, 1);
  EXPECT_EQ(untrusted.out, "");
  EXPECT_THAT(untrusted.err, HasSubstr("msg=\"cannot get access token\" err=\"Post \\\"https://127.0.0.1:"));
  EXPECT_THAT(untrusted.err, HasSubstr("tls: failed to verify certificate: x509: certificate signed by unknown "
                                       "authority\"\n"));
  // The handshake fails first, so the client secret never reaches the endpoint.
  EXPECT_TRUE(login.Got().empty());

  env["SSL_CERT_FILE"] = cert.Cert();
  auto trusted = support::Run(kBin, {"listskus"}, env);
  ExpectNoSecrets(trusted);
  EXPECT_EQ(trusted.exit_code, 0) << trusted.err;
  EXPECT_EQ(trusted.out, kListing);
  // The counts cover both runs: one request each, all from the trusted one.
  EXPECT_EQ(login.Got().size(), 1u);
  EXPECT_EQ(graph.Got().size(), 1u);
}

// Through a forwarding proxy, as the real endpoints are reached from behind
// one: the endpoints carry names that only the proxy resolves (to the
// stand-ins); 0.0.0.0 reaches this host directly.
TEST(TenveyProxy, ProxyVariablesChooseTheRoute) {
  // The proxy passes bytes through a tunnel, so the program checks the certificate against the
  // name it asked for. Both made-up names and the address used by the NO_PROXY case must therefore
  // be in it.
  TestCertificate cert("DNS:login.tenvey.test,DNS:graph.tenvey.test,IP:0.0.0.0");
  ASSERT_TRUE(cert.Ok());
  Endpoint login(cert.Cert(), cert.Key());
  Endpoint graph(cert.Cert(), cert.Key());
  login.Answer(200, kTokenAnswer);
  graph.Answer(200, kSkusAnswer);
  const std::string login_port = std::to_string(login.Port()), graph_port = std::to_string(graph.Port());
  Env base = TenantEnv("t", "https://login.tenvey.test:" + login_port, "https://graph.tenvey.test:" + graph_port);
  base["SSL_CERT_FILE"] = cert.Cert();
  struct Case {
    std::string what;
    Env vars;
    std::vector<std::string> proxied;  // the request lines the proxy sees
    int status;
  };
  const std::string connect_login = "CONNECT login.tenvey.test:" + login_port + " HTTP/1.1";
  const std::string connect_graph = "CONNECT graph.tenvey.test:" + graph_port + " HTTP/1.1";
  const Case cases[] = {
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "PROXY"}}, {connect_login, connect_graph}, 0},
      {"https_proxy", {{"https_proxy", "PROXY"}}, {connect_login, connect_graph}, 0},
      {"NO_PROXY",
       {{"HTTPS_PROXY", "PROXY"},
        {"NO_PROXY", "example.com, 0.0.0.0"},
        {"TENVEY_LOGIN_ENDPOINT", "https://0.0.0.0:" + login_port}},
       {connect_graph},
       0},
      {"no_proxy", {{"https_proxy", "PROXY"}, {"no_proxy", ".tenvey.test"}}, {}, 1},
      {"HTTP_PROXY alone", {{"HTTP_PROXY", "PROXY"}}, {}, 1},
  };
  for (const auto& c : cases) {
    TunnelProxy proxy;
    Env env = base;
    // "PROXY" is a placeholder: each case has a new proxy on its own port, known only now.
    for (const auto& [k, v] : c.vars) env[k] = v == "PROXY" ? proxy.URL() : v;
    // The endpoints outlive the cases and keep earlier requests, so the check below compares with
    // the count before this run.
    size_t token_before = login.Got().size();
    auto r = support::Run(kBin, {"listskus"}, env);
    ExpectNoSecrets(r);
    EXPECT_EQ(r.exit_code, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(proxy.Lines(), c.proxied) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.out, kListing) << c.what;
      ASSERT_EQ(login.Got().size(), token_before + 1) << c.what;
      EXPECT_EQ(login.Got().back().target, "/t/oauth2/v2.0/token") << c.what;
    } else {
      // Without the proxy the made-up names do not resolve.
      EXPECT_THAT(r.err, HasSubstr("msg=\"cannot get access token\"")) << c.what;
    }
  }
}

// An endpoint that accepts the connection and never answers: the request
// ends at the 15-second limit.
TEST(TenveyTimeout, SilentEndpointEndsAtTheLimit) {
  // The token endpoint answers normally, so that the run gets as far as the silent Graph endpoint.
  Endpoint login;
  login.Answer(200, kTokenAnswer);
  // Reads and drops the request, then blocks until the client hangs up. Nothing is ever written,
  // so the client is left waiting for the response headers, as the expected message says.
  base::http::testing::RawServer silent([](int fd) {
    char c;
    while (read(fd, &c, 1) == 1) {
    }
  });
  Env env = TenantEnv("t", Loopback(login.Port()), Loopback(silent.Port()));
  auto r = support::Run(kBin, {"listskus"}, env);
  ExpectNoSecrets(r);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err,
              HasSubstr("msg=\"cannot get subscribed skus information\" err=\"Get \\\"" + Loopback(silent.Port()) +
                        "/v1.0/subscribedSkus\\\": context deadline exceeded (Client.Timeout exceeded while "
                        "awaiting headers)\"\n"));
}

// A stop signal ends a run that waits on an endpoint, whatever the endpoint
// does meanwhile.
TEST(TenveyHostile, SignalEndsAWaitingRun) {
  base::http::testing::FullListener unaccepting;
  support::Stage silent([](const std::string&, int fd) { support::HoldSilently(fd); });
  // Answers the token request properly, so that the run reaches the listing and is stopped while
  // reading it.
  support::Stage endless([](const std::string& line, int fd) {
    if (line.starts_with("POST ")) return support::Stage::Reply(fd, 200, kTokenAnswer);
    support::Stage::Endless(fd, 64, std::chrono::milliseconds(20));
  });
  struct Case {
    std::string phase;
    Env env;
    // Returns once the run has reached its phase; the signal is sent only after that, or it could
    // hit the program while it is still starting.
    std::function<bool()> ready;
  };
  const std::vector<Case> cases = {
      {"connecting", TenantEnv("t", Loopback(unaccepting.Port()), Loopback(unaccepting.Port())),
       [] {
         // No request line arrives while the connection is pending, so there is nothing to wait
         // for but time. The other two cases wait for the request line itself.
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         return true;
       }},
      {"waiting for the token", TenantEnv("t", silent.URL(), silent.URL()), [&] { return silent.WaitFor("POST "); }},
      {"reading a listing that never ends", TenantEnv("t", endless.URL(), endless.URL()),
       [&] { return endless.WaitFor("GET /v1.0/subscribedSkus "); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    auto p = support::RunningProcess::Start(kBin, {"listskus"}, c.env, "", std::chrono::seconds(30));
    ASSERT_TRUE(c.ready());
    p->Signal(SIGTERM);
    auto r = p->Wait();
    // The run must end through the signal and not at the 30-second limit given to Start. Any
    // non-zero status will do, but no part of a listing may have been printed.
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
  }
}

// The client secret and the token are never followed elsewhere: a
// redirect of the token request is refused, and so is one of the Graph
// request that changes the scheme, the host or the port.
TEST(TenveyHostile, RedirectsThatCarrySecretsAreRefused) {
  // Gives good answers to both requests, so a redirect followed to it would let the run succeed
  // and fail the checks below.
  support::Stage elsewhere([](const std::string& line, int fd) {
    support::Stage::Reply(fd, 200, line.starts_with("POST ") ? kTokenAnswer : kSkusAnswer);
  });
  const std::string other = "127.0.0.1:" + std::to_string(elsewhere.Port());
  struct Case {
    std::string what;
    std::string token_redirect;  // Location of the token answer; empty: the token
    std::string graph_redirect;  // Location of the Graph answer ({port}: its own); empty: the listing
    int status;
    std::string text;
  };
  const std::string token_refused = "refused to follow a redirect of the token request\"\n";
  const std::string graph_refused = "refused to follow a redirect to another scheme, host or port\"\n";
  const std::vector<Case> cases = {
      {"token to another port", "http://" + other + "/t/oauth2/v2.0/token", "", 1, token_refused},
      {"token to the same place", "/t/oauth2/v2.0/token?again", "", 1, token_refused},
      {"graph to another port", "", "http://" + other + "/v1.0/subscribedSkus", 1, graph_refused},
      {"graph to another host name", "", "http://localhost:{port}/v1.0/subscribedSkus", 1, graph_refused},
      {"graph to https", "", "https://127.0.0.1:{port}/v1.0/subscribedSkus", 1, graph_refused},
      {"graph on the same host", "", "/v1.0/subscribedSkus?page=1", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The handler needs the port of the very object being constructed. That works because it runs
    // only when a request comes in, and the program learns the URL after the construction is done.
    support::Stage endpoint([&](const std::string& line, int fd) {
      const bool token = line.starts_with("POST ");
      std::string location = token ? c.token_redirect : c.graph_redirect;
      // The marked queries show that the redirect was followed; they get the normal answer.
      // Without this the allowed Graph case would be redirected again and again.
      if (line.find("?again") != std::string::npos || line.find("?page=1") != std::string::npos) location.clear();
      if (location.empty()) return support::Stage::Reply(fd, 200, token ? kTokenAnswer : kSkusAnswer);
      if (auto at = location.find("{port}"); at != std::string::npos) {
        location.replace(at, 6, std::to_string(endpoint.Port()));
      }
      // A 307 asks the client to repeat the POST with its body, which here holds the client
      // secret. The Graph request is a GET with no body, so there a 302 is enough to test where
      // the token goes.
      support::Stage::Reply(fd, token ? 307 : 302, "", "Location: " + location + "\r\n");
    });
    Env env = TenantEnv("t", endpoint.URL(), endpoint.URL());
    auto r = support::Run(kBin, {"listskus"}, env);
    ExpectNoSecrets(r);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, kListing);
      continue;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.text));
    // Checked after each refused case, and the server is shared by them all, so one stray request
    // would show from then on.
    EXPECT_TRUE(elsewhere.Heads().empty());
  }
}

}  // namespace
}  // namespace tests::tenvey
