/*
 * Fetches an access token with the application's own credentials, uses it to request the tenant's
 * subscribed SKUs, and prints them as text. Both requests pass through send, which reports
 * transport failures, and then SuccessBody, which turns a status outside 200-299 into an error
 * with the secret masked. The answers are decoded through the JsonFields tables. The command
 * refers to an Env that must be filled before it runs and must outlive it.
 */
#include "tools/cmd/tenvey/listskus.h"

#include "base/gotext/strconv.h"
#include "base/http/error.h"
#include "base/http/redirect.h"
#include "base/http/url.h"
#include "base/log/log.h"

namespace tools::cmd::tenvey {

// Maps JSON member names to struct fields for base::json::Unmarshal. The table is a function-local
// static, built on first use and shared afterwards; the other JsonFields methods work the same
// way.
const base::json::Fields<TENVEYAccessToken>& TENVEYAccessToken::JsonFields() {
  static const base::json::Fields<TENVEYAccessToken> kFields("main.TENVEYAccessToken",
                                                             {{"token_type", &TENVEYAccessToken::TokenType},
                                                              {"expires_in", &TENVEYAccessToken::ExpiresIn},
                                                              {"ext_expires_in", &TENVEYAccessToken::ExtExpiresIn},
                                                              {"access_token", &TENVEYAccessToken::AccessToken}});
  return kFields;
}

const base::json::Fields<TENVEYServicePlan>& TENVEYServicePlan::JsonFields() {
  static const base::json::Fields<TENVEYServicePlan> kFields("main.TENVEYServicePlan",
                                                             {{"servicePlanName", &TENVEYServicePlan::ServicePlanName},
                                                              {"servicePlanId", &TENVEYServicePlan::ServicePlanId},
                                                              {"appliesTo", &TENVEYServicePlan::AppliesTo}});
  return kFields;
}

const base::json::Fields<TENVEYSubscribedSku>& TENVEYSubscribedSku::JsonFields() {
  static const base::json::Fields<TENVEYSubscribedSku> kFields("main.TENVEYSubscribedSku",
                                                               {{"skuId", &TENVEYSubscribedSku::SkuID},
                                                                {"skuPartNumber", &TENVEYSubscribedSku::SkuPartNumber},
                                                                {"servicePlans", &TENVEYSubscribedSku::ServicePlans}});
  return kFields;
}

const base::json::Fields<TENVEYSubscribedSkus>& TENVEYSubscribedSkus::JsonFields() {
  static const base::json::Fields<TENVEYSubscribedSkus> kFields("main.TENVEYSubscribedSkus",
                                                                {{"value", &TENVEYSubscribedSkus::Value}});
  return kFields;
}

std::unique_ptr<base::http::Client> NewHttpClient() {
  base::http::Options o;
  o.timeout = kRequestTimeout;
  return std::make_unique<base::http::Client>(o);
}

// An answer with any status counts as a success here; SuccessBody judges the status afterwards.
// Only a request that brought back no complete answer is an error.
base::Result<Answer> send(const base::http::Client& client, const base::http::Request& request) {
  auto resp = client.Do(request);
  if (!resp) {
    // A failure while reading the body gets its own prefix, which tells it apart from one that
    // came before any body, such as a failed connection.
    if (const base::Error* body = base::http::BodyErrorOf(resp.error())) {
      return base::Fail(base::Wrap("failed to read the answer", *body));
    }
    return base::Fail(resp.error());
  }
  return Answer{resp->status, std::move(resp->body)};
}

namespace {

// The most bytes of each of the `error` and `error_description` of an OAuth
// error answer that an error text carries.
constexpr size_t kOAuthTextLimit = 256;

// An OAuth error answer's member made fit for an error text: cut at a
// character boundary after kOAuthTextLimit bytes, every appearance of the
// secret (as sent, and form-encoded) masked, control characters escaped.
std::string OAuthText(std::string text, const std::string& secret) {
  // Masking comes before cutting: a secret lying across the limit would otherwise leave a first
  // part that no longer matches. An empty secret is skipped because find would match it at every
  // position and the loop would not end.
  if (!secret.empty()) {
    // An answer may quote the secret in either form: "a/b" may come back as it is or as "a%2Fb".
    for (const std::string& s : {secret, base::http::QueryEscape(secret)}) {
      for (size_t at = 0; (at = text.find(s, at)) != std::string::npos;) text.replace(at, s.size(), "***");
    }
  }
  size_t cut = 0;
  while (cut < text.size()) {
    const size_t rune = base::DecodeRune(std::string_view(text).substr(cut)).size;
    // Steps over whole characters, and by at least one byte so the loop always advances. With 255
    // ASCII bytes followed by a two-byte character, next would be 257, so the text is cut at 255.
    size_t next = cut + (rune > 1 ? rune : 1);
    if (next > kOAuthTextLimit) break;
    cut = next;
  }
  const bool cut_short = cut < text.size();
  text.resize(cut);
  // Escaping comes last and can lengthen the text, so the limit applies to the bytes taken from
  // the answer, not to the result.
  return base::EscapeControl(text) + (cut_short ? "..." : "");
}

struct OAuthError {
  std::string error;
  std::string error_description;

  static const base::json::Fields<OAuthError>& JsonFields() {
    static const base::json::Fields<OAuthError> kFields(
        "main.OAuthError", {{"error", &OAuthError::error}, {"error_description", &OAuthError::error_description}});
    return kFields;
  }
};

// A status outside 200-299 fails the exchange. The error text names the
// status and, for an OAuth error answer (RFC 6749 5.2), its `error` and
// `error_description`, bounded and with the secret masked: an answer may
// quote what it was sent. Nothing else of the answer is told.
base::Result<std::string> SuccessBody(base::Result<Answer> answer, const std::string& secret = "") {
  // Takes the result of send directly, so a transport error passes through unchanged.
  if (!answer) return base::Fail(answer.error());
  if (answer->status < 200 || answer->status > 299) {
    std::string text = "unexpected status code " + std::to_string(answer->status);
    OAuthError oauth;
    // Status 400 with {"error":"invalid_client"} gives "unexpected status code 400:
    // invalid_client". A body that does not decode, or has no error member, leaves only the
    // status.
    if (base::json::Unmarshal(answer->body, oauth) && !oauth.error.empty()) {
      text += ": " + OAuthText(oauth.error, secret);
      if (!oauth.error_description.empty()) text += ": " + OAuthText(oauth.error_description, secret);
    }
    return base::Fail(text);
  }
  return std::move(answer->body);
}

// The client secret travels in the token request's body and the token in
// the Graph request's header: neither request is followed to where the
// configured endpoint did not send it.
base::Result<void> RefuseTokenRedirect(const std::string&) {
  return base::Fail("refused to follow a redirect of the token request");
}

}  // namespace

// PathEscape keeps a slash in the tenant id from starting a new path segment. It does not change
// "." and "..", which URL handling can resolve as path steps, so those are refused along with an
// empty id.
base::Result<TENVEYAccessToken> getAccessToken(const base::http::Client& client, const config::TENVEY& cfg) {
  // The tenant id stays one path segment whatever it holds.
  if (cfg.TenantID.empty() || cfg.TenantID == "." || cfg.TenantID == "..") {
    return base::Fail("invalid tenant id " + base::Quote(cfg.TenantID));
  }
  base::http::Request req;
  req.method = "POST";
  req.url = cfg.login_endpoint + "/" + base::http::PathEscape(cfg.TenantID) + "/oauth2/v2.0/token";
  req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  // Each configured value is escaped, so an "&" or "=" inside the secret stays part of its value
  // and cannot add a form field.
  std::string form = "client_id=" + base::http::QueryEscape(cfg.ClientID) +
                     "&scope=" + base::http::QueryEscape(cfg.graph_endpoint + "/.default") +
                     "&client_secret=" + base::http::QueryEscape(cfg.ClientSecret.String()) +
                     "&grant_type=client_credentials";
  // The length has to be taken before the next line moves the form away.
  req.content_length = static_cast<int64_t>(form.size());
  req.body = base::http::BytesBody(std::move(form));
  req.check_redirect = RefuseTokenRedirect;
  auto body = SuccessBody(send(client, req), cfg.ClientSecret.String());
  if (!body) return base::Fail(body.error());
  TENVEYAccessToken token;
  if (auto r = base::json::Unmarshal(*body, token); !r) {
    return base::Fail(base::Wrap("failed to decode the access token", r.error()));
  }
  // A successful answer can decode and still lack the token. Stopping here keeps an Authorization
  // header without a credential from being sent.
  if (token.AccessToken.Empty()) return base::Fail("the answer holds no access token");
  return token;
}

base::Result<std::vector<TENVEYSubscribedSku>> getSubscribedSkus(const base::http::Client& client,
                                                                 const std::string& graph_endpoint,
                                                                 const TENVEYAccessToken& token) {
  base::http::Request req;
  req.url = graph_endpoint + "/v1.0/subscribedSkus";
  req.headers.Set("Authorization", token.TokenType + " " + token.AccessToken.String());
  req.headers.Set("Content-Type", "application/json");
  // Needs req.url to be set already. The token request, by contrast, refuses every redirect.
  req.check_redirect = base::http::SameOriginOnly(req.url);
  // The token is the secret to mask this time, since it is what this request sent.
  auto body = SuccessBody(send(client, req), token.AccessToken.String());
  if (!body) return base::Fail(body.error());
  TENVEYSubscribedSkus skus;
  if (auto r = base::json::Unmarshal(*body, skus); !r) {
    return base::Fail(base::Wrap("failed to decode the subscribed skus", r.error()));
  }
  // The move is explicit because a member of a local variable is not moved automatically on
  // return.
  return std::move(skus.Value);
}

// A SKU "S" with plan "P" for "User" and plan "Q" for "Company" prints "License: S", "  Plans:"
// and "    P". The heading depends on the SKU having plans at all; the filter applies to each plan
// after it. An empty list gives an empty string.
std::string FormatSkus(const std::vector<TENVEYSubscribedSku>& skus) {
  std::string out;
  for (const auto& sku : skus) {
    // Names come from the server: no control character reaches the
    // terminal, and no newline in a name can forge a line of its own.
    out += "License: " + base::EscapeControl(sku.SkuPartNumber) + "\n";
    if (!sku.ServicePlans.empty()) out += "  Plans:\n";
    for (const auto& plan : sku.ServicePlans) {
      if (plan.AppliesTo == "User") out += "    " + base::EscapeControl(plan.ServicePlanName) + "\n";
    }
  }
  return out;
}

namespace {

// Nothing is printed until both requests have succeeded, so a failed run writes no partial listing
// to call.out.
base::program::ExitStatus ListSkus(const base::program::Call& call, const Env& env) {
  using base::program::Fail;
  base::log::Debug("get access token start");
  auto token = getAccessToken(*env.client, env.tenvey);
  if (!token) return Fail("cannot get access token", {{"err", token.error()}});
  base::log::Debug("get access token successfully finished");
  base::log::Debug("get subscribed skus start");
  auto skus = getSubscribedSkus(*env.client, env.tenvey.graph_endpoint, *token);
  if (!skus) return Fail("cannot get subscribed skus information", {{"err", skus.error()}});
  base::log::Debug("get subscribed skus successfully finished");
  // Flushed here so that the listing is out before the closing log line.
  call.out << FormatSkus(*skus) << std::flush;
  base::log::Info("get ten-vey skus information finished");
  return base::program::ExitStatus::kSuccess;
}

}  // namespace

// The lambda keeps a reference to env and reads it only when run. The command can therefore be
// built while env.client is still null, but the client must be set before the run.
base::program::Command ListSkusCommand(const Env& env) {
  return {
      .name = "listskus",
      .synopsis = "Get TEN-VEY skus information",
      .usage = "listskus:\n\tGet TEN-VEY skus information.\n",
      .run = [&env](const base::program::Call& call) { return ListSkus(call, env); },
  };
}

}  // namespace tools::cmd::tenvey
