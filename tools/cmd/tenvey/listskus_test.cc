/*
 * Drives getAccessToken, getSubscribedSkus and FormatSkus, the network calls against a loopback
 * server that records what it receives. The fixture points both endpoints at that one server; a
 * test sets the answer first, makes the call, then compares the parsed result or the error text,
 * and in most cases the recorded request. The recorded requests pile up over a test, so order and
 * count matter to the assertions. FormatSkus is a matter of strings alone and is tested without
 * the fixture.
 */
#include "tools/cmd/tenvey/listskus.h"

#include <gtest/gtest.h>

#include "tests/tenvey/stand_ins.h"

namespace tools::cmd::tenvey {
namespace {

using tests::tenvey::Endpoint;
using tests::tenvey::Received;

// Options that ignore the test process's proxy variables.
base::http::Options Direct() {
  base::http::Options o;
  o.proxy = base::http::ProxyConfig{};
  return o;
}

// One loopback stand-in for both endpoints.
class TenveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_.ClientID = "app-1";
    // The secret mixes in +, &, =, a space and %, each of which has a meaning in a form body, so a
    // missed escape changes the body that the token test compares.
    cfg_.ClientSecret = config::Secret("s3cr+t&x=y z%");
    cfg_.TenantID = "contoso.onmicrosoft.com";
    cfg_.login_endpoint = "http://127.0.0.1:" + std::to_string(srv_.Port());
    // The /graph path lets the tests see that a base path survives: it must turn up in the SKU
    // request's target and in the token request's scope.
    cfg_.graph_endpoint = "http://localhost:" + std::to_string(srv_.Port()) + "/graph";
  }

  // An answer stays in force until the next one is set: the tenant test sets one and sends several
  // requests.
  void Answer(int status, std::string body) { srv_.Answer(status, std::move(body)); }
  std::vector<Received> Got() { return srv_.Got(); }

  // The server outlives the client, so that no kept-alive connection holds
  // up its stop.
  Endpoint srv_;
  base::http::Client client_{Direct()};
  config::TENVEY cfg_;
};

TEST_F(TenveyTest, TokenRequestIsTheFormInOrder) {
  Answer(200, R"({"token_type":"Bearer","expires_in":3599,"ext_expires_in":3599,"access_token":"tok.en"})");
  auto token = getAccessToken(client_, cfg_);
  ASSERT_TRUE(token) << token.error().Text();
  EXPECT_EQ(token->TokenType, "Bearer");
  EXPECT_EQ(token->ExpiresIn, 3599);
  EXPECT_EQ(token->ExtExpiresIn, 3599);
  EXPECT_EQ(token->AccessToken.String(), "tok.en");
  auto got = Got();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/contoso.onmicrosoft.com/oauth2/v2.0/token");
  EXPECT_EQ(got[0].content_type, "application/x-www-form-urlencoded");
  // The scope is graph_endpoint plus "/.default". In the form encoding the secret's + becomes %2B,
  // & %26, = %3D, the space + and % %25.
  EXPECT_EQ(got[0].body, "client_id=app-1&scope=http%3A%2F%2Flocalhost%3A" + std::to_string(srv_.Port()) +
                             "%2Fgraph%2F.default&client_secret=s3cr%2Bt%26x%3Dy+z%25&grant_type=client_credentials");
}

TEST_F(TenveyTest, TheTenantIdStaysOnePathSegment) {
  Answer(200, R"({"token_type":"Bearer","access_token":"t"})");
  struct Case {
    std::string tenant, target;
  };
  // The path encoding differs from the form's: a space becomes %20, not +. Slashes, ? and # are
  // escaped, so they cannot end the segment or start a query or fragment; dots, colons and @ stay,
  // as they do no such thing after the first slash.
  const Case cases[] = {
      {"../../graph/v1.0/subscribedSkus?", "/..%2F..%2Fgraph%2Fv1.0%2FsubscribedSkus%3F/oauth2/v2.0/token"},
      {"t#frag", "/t%23frag/oauth2/v2.0/token"},
      {"a b\tX: y", "/a%20b%09X:%20y/oauth2/v2.0/token"},
      {"@evil.example", "/@evil.example/oauth2/v2.0/token"},
  };
  for (const auto& tc : cases) {
    cfg_.TenantID = tc.tenant;
    auto got = getAccessToken(client_, cfg_);
    ASSERT_TRUE(got) << tc.tenant << ": " << got.error().Text();
    EXPECT_EQ(Got().back().target, tc.target);
  }
  // Names that would step through the path are refused before sending.
  size_t sent = Got().size();
  // Escaping cannot help with these: dots are not escaped, and an empty name would leave an empty
  // segment, so they must be refused by value.
  for (std::string tenant : {"", ".", ".."}) {
    cfg_.TenantID = tenant;
    auto token = getAccessToken(client_, cfg_);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().Text(), "invalid tenant id \"" + tenant + "\"");
  }
  // An unchanged count shows that the refusal comes before any request, not from the server's
  // answer.
  EXPECT_EQ(Got().size(), sent);
}

// Unknown fields such as capabilityStatus must not fail the decoding, and the Company plan must
// still be in the result: dropping it is left to FormatSkus.
TEST_F(TenveyTest, SkusRequestCarriesTheToken) {
  Answer(200, R"({"@odata.context":"x","value":[{"skuId":"id-a","skuPartNumber":"SKU_A","capabilityStatus":"Enabled",
    "servicePlans":[{"servicePlanName":"PLAN_1","servicePlanId":"p1","appliesTo":"User","provisioningStatus":"x"},
                    {"servicePlanName":"PLAN_C","servicePlanId":"pc","appliesTo":"Company"}]}]})");
  TENVEYAccessToken token;
  token.TokenType = "Bearer";
  token.AccessToken = config::Secret("tok.en");
  auto skus = getSubscribedSkus(client_, cfg_.graph_endpoint, token);
  ASSERT_TRUE(skus) << skus.error().Text();
  ASSERT_EQ(skus->size(), 1u);
  EXPECT_EQ((*skus)[0].SkuID, "id-a");
  ASSERT_EQ((*skus)[0].ServicePlans.size(), 2u);
  EXPECT_EQ((*skus)[0].ServicePlans[1].ServicePlanId, "pc");
  auto got = Got();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/graph/v1.0/subscribedSkus");
  // The header value is TokenType, a space and AccessToken.
  EXPECT_EQ(got[0].authorization, "Bearer tok.en");
  EXPECT_EQ(got[0].content_type, "application/json");
  EXPECT_EQ(got[0].body, "");
}

TEST_F(TenveyTest, FailuresNameTheirCauseAndNeverTheSecrets) {
  // One answer is given to both calls, each with its own expected text; an empty skus_err means
  // that the second call is not judged.
  struct Case {
    int status;
    std::string answer, token_err, skus_err;
  };
  // Each call masks just the credential it was given: the token call hides both forms of the
  // client secret but leaves tok.en, the SKU call the reverse. In the bounded case 255 d's and a
  // two-byte é would make 257 bytes, over the limit of 256, so the é is dropped whole and 255 d's
  // remain before the dots.
  const Case cases[] = {
      {401, R"({"error":"invalid_client","secret":"s3cr+t&x=y z%"})", "unexpected status code 401: invalid_client",
       "unexpected status code 401: invalid_client"},
      // An OAuth error answer: its error and description, the secret masked
      // (as sent and form-encoded) wherever the answer quotes it, the token
      // in the Graph answer too, control characters escaped.
      {400,
       R"({"error":"invalid_request","error_description":"AADSTS900144: bad\nLicense: FAKE \u001b[2J s3cr+t&x=y z% )"
       R"(s3cr%2Bt%26x%3Dy+z%25 tok.en","error_codes":[900144]})",
       "unexpected status code 400: invalid_request: AADSTS900144: bad\\nLicense: FAKE \\x1b[2J *** *** tok.en",
       "unexpected status code 400: invalid_request: AADSTS900144: bad\\nLicense: FAKE \\x1b[2J s3cr+t&x=y z% "
       "s3cr%2Bt%26x%3Dy+z%25 ***"},
      // Bounded: 256 bytes of each, cut at a character boundary.
      {401,
       R"({"error":")" + std::string(300, 'e') + R"(","error_description":")" + std::string(255, 'd') +
           R"(\u00e9\u00e9"})",
       "unexpected status code 401: " + std::string(256, 'e') + "...: " + std::string(255, 'd') + "...",
       "unexpected status code 401: " + std::string(256, 'e') + "...: " + std::string(255, 'd') + "..."},
      // Graph's own error shape (an object) and other bodies add nothing.
      {403, R"({"error":{"code":"Authorization_RequestDenied","message":"x"}})", "unexpected status code 403",
       "unexpected status code 403"},
      {401, R"({"error":""})", "unexpected status code 401", "unexpected status code 401"},
      {500, "", "unexpected status code 500", "unexpected status code 500"},
      {302, "", "unexpected status code 302", "unexpected status code 302"},
      {200, "<html>tok.en</html>",
       "failed to decode the access token: invalid character '<' looking for beginning of value",
       "failed to decode the subscribed skus: invalid character '<' looking for beginning of value"},
      {200, R"({"access_token":7,"value":{}})",
       "failed to decode the access token: json: cannot unmarshal number into Go struct field "
       "TENVEYAccessToken.access_token of type config.Secret",
       "failed to decode the subscribed skus: json: cannot unmarshal object into Go struct field "
       "TENVEYSubscribedSkus.value of type []main.TENVEYSubscribedSku"},
      {200, R"({"token_type":"Bearer"})", "the answer holds no access token", ""},
  };
  TENVEYAccessToken token;
  token.TokenType = "Bearer";
  token.AccessToken = config::Secret("tok.en");
  for (const auto& tc : cases) {
    Answer(tc.status, tc.answer);
    auto t = getAccessToken(client_, cfg_);
    ASSERT_FALSE(t) << tc.answer;
    EXPECT_EQ(t.error().Text(), tc.token_err);
    auto s = getSubscribedSkus(client_, cfg_.graph_endpoint, token);
    // This skips the last case, whose body lacks an access token, a complaint that concerns the
    // token call alone.
    if (tc.skus_err.empty()) continue;
    ASSERT_FALSE(s) << tc.answer;
    EXPECT_EQ(s.error().Text(), tc.skus_err);
  }
  // The prefix s3cr has no character that needs escaping, so the search finds the secret in a
  // target whether or not it was encoded.
  for (const auto& r : Got()) EXPECT_EQ(r.target.find("s3cr"), std::string::npos);
}

TEST(FormatSkusTest, PrintsUserPlansOnly) {
  auto plan = [](std::string name, std::string applies) { return TENVEYServicePlan{name, "id", applies}; };
  std::vector<TENVEYSubscribedSku> skus = {
      {"a", "SKU_A", {plan("PLAN_1", "User"), plan("PLAN_C", "Company"), plan("PLAN_2", "User")}},
      {"b", "SKU_B", {}},
      {"c", "SKU_C", {plan("PLAN_X", "Company"), plan("PLAN_Y", "user")}},
  };
  // SKU_B has no plans and gets no "Plans:" heading; SKU_C has plans but none that apply, and
  // keeps the heading. PLAN_Y is left out because "user" does not match "User": case counts.
  EXPECT_EQ(FormatSkus(skus),
            "License: SKU_A\n  Plans:\n    PLAN_1\n    PLAN_2\n"
            "License: SKU_B\n"
            "License: SKU_C\n  Plans:\n");
  EXPECT_EQ(FormatSkus({}), "");
}

// Names come from the server: a control character in one never reaches
// the terminal, and a newline cannot forge a line of its own.
TEST(FormatSkusTest, ControlCharactersInNamesAreEscaped) {
  // The literal of the second SKU is split after \x9b because a hex escape takes in all hex digits
  // that follow, and the 2 would join it.
  std::vector<TENVEYSubscribedSku> skus = {
      {"a", "SKU\nLicense: FORGED", {{"PLAN\x1b]0;title\x07\r", "id", "User"}, {"Büro\tΩ", "id", "User"}}},
      {"b",
       "\xc2\x9b"
       "2J\x7f\xff",
       {}},
  };
  // Valid UTF-8 such as ü and Ω passes unchanged. The two bytes c2 9b are one control character,
  // U+009B, and come out as \x9b; the stray byte ff is not valid UTF-8 and is escaped as well.
  EXPECT_EQ(FormatSkus(skus),
            "License: SKU\\nLicense: FORGED\n  Plans:\n    PLAN\\x1b]0;title\\x07\\x0d\n    Büro\\tΩ\n"
            "License: \\x9b2J\\x7f\\xff\n");
}

}  // namespace
}  // namespace tools::cmd::tenvey
