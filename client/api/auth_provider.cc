/*
 * Supplies Authorization values and renews them when a request is answered with 401. A login
 * provider starts without a bearer: the first GetAuthorization logs in and stores both tokens, and
 * later calls return the stored bearer. Client calls Refresh on a 401 and then resends, which asks
 * for the value again. GetAuthProvider picks the provider from the passwords that are set.
 */
#include "client/api/auth_provider.h"
#include "base/core/context.h"
#include "base/http/basic_auth.h"
#include "base/log/log.h"
#include "client/api/auth.h"
#include "client/api/client.h"
#include "client/api/client_error.h"
#include "client/api/report_guard.h"
#include "server/api/auth/auth.h"

#include <cstdlib>

namespace client::api {

namespace {

// Client checks CanRefresh first, so this error reaches only code that calls Refresh directly, as
// in "null-auth does not support refresh".
base::Error NoRefresh(std::string_view type) { return base::Error(std::string(type) + " does not support refresh"); }

}  // namespace

base::Result<std::string> BasicAuthProvider::GetAuthorization() {
  return base::http::BasicAuthorization(cfg_.BasicAuthUser, cfg_.BasicAuthPasswd.String());
}

base::Result<void> BasicAuthProvider::Refresh() { return base::Fail(NoRefresh(GetType())); }

base::Result<void> NullAuthProvider::Refresh() { return base::Fail(NoRefresh(GetType())); }

LoginAuthProvider::LoginAuthProvider(std::unique_ptr<Client> client, config::Client cfg, std::string typ)
    : client_(std::move(client)), cfg_(std::move(cfg)), typ_(std::move(typ)) {}

// Defined here because destroying the unique_ptr needs the complete Client, which the header only
// declares.
LoginAuthProvider::~LoginAuthProvider() = default;

std::string LoginAuthProvider::Bearer() const {
  std::lock_guard lock(tokens_mu_);
  return bearer_;
}

base::Result<std::string> LoginAuthProvider::GetAuthorization() {
  // Empty means no login yet, or tokens cleared by Refresh; both lead to a new login.
  if (std::string b = Bearer(); !b.empty()) return b;

  // The login must not be cut short by the run's cancellation (the failure
  // report that follows it may need one), only by a signal that arrives
  // while it runs.
  const base::Context ctx = base::SignalContextFromNow();
  // Any typ_ other than "ldap-auth" takes the account path.
  auto resp = typ_ == "ldap-auth" ? api::LoginByLDAP(ctx, *client_, cfg_.LDAPAuthUser, cfg_.LDAPAuthPasswd)
                                  : api::LoginByAccount(ctx, *client_, cfg_.AccountAuthUser, cfg_.AccountAuthPasswd);
  if (!resp) return base::Fail(base::Wrap("failed to login", resp.error()));

  std::string bearer = "Bearer " + resp->accessToken.String();
  {
    std::lock_guard lock(tokens_mu_);
    bearer_ = bearer;
    refreshToken_ = resp->refreshToken.String();
    base::log::Debug("reset bearer and refresh token");
    ::setenv("_MORVA_ACCESS_TOKEN", resp->accessToken.String().c_str(), 1);
    ::setenv("_MORVA_REFRESH_TOKEN", resp->refreshToken.String().c_str(), 1);
  }
  return bearer;
}

base::Result<void> LoginAuthProvider::Refresh() {
  std::lock_guard lock(mu_);
  // A failure logged while the lock is held must not be reported: the
  // report's own request could need this lock again.
  ReportGuard no_reports;

  // Copied out so that tokens_mu_ is free during the request; mu_ alone spans it and keeps
  // refreshes one at a time.
  std::string refresh_token;
  {
    std::lock_guard t(tokens_mu_);
    refresh_token = refreshToken_;
  }
  const base::Context ctx = base::SignalContextFromNow();
  config::Secret token(std::move(refresh_token));
  auto resp = typ_ == "ldap-auth" ? api::RefreshByLDAP(ctx, *client_, cfg_.LDAPAuthUser, token)
                                  : api::RefreshByAccount(ctx, *client_, cfg_.AccountAuthUser, token);
  if (resp) {
    std::lock_guard t(tokens_mu_);
    // refreshToken_ stays as it was, so the next refresh sends the same one.
    bearer_ = "Bearer " + resp->accessToken.String();
    base::log::Debug("reset bearer only by refresh token");
    return {};
  }
  // A refused refresh token counts as success: with the bearer cleared, the resent request finds
  // none and logs in again. Any other failure, such as a 500, keeps both tokens and is returned.
  if (const ClientError* ce = resp.error().As<ClientError>(); ce != nullptr && ce->StatusCode == 401) {
    std::lock_guard t(tokens_mu_);
    bearer_.clear();
    refreshToken_.clear();
    base::log::Debug("cleared bearer and refresh token");
    return {};
  }
  return base::Fail(base::Wrap("failed to get token by refresh", resp.error()));
}

// Logs in if there is no bearer, then tries the refresh token at once, so wrong credentials show
// at start-up.
base::Result<void> LoginAuthProvider::VerifyAuthenticated() {
  if (auto a = GetAuthorization(); !a) return base::Fail(a.error());
  return Refresh();
}

// The order decides when several passwords are set: Basic wins over account, and account over
// LDAP.
std::shared_ptr<AuthProvider> GetAuthProvider(const config::Client& cfg) {
  if (!cfg.BasicAuthPasswd.Empty()) return std::make_shared<BasicAuthProvider>(cfg);
  std::string typ;
  if (!cfg.AccountAuthPasswd.Empty()) {
    typ = "account-auth";
  } else if (!cfg.LDAPAuthPasswd.Empty()) {
    typ = "ldap-auth";
  } else {
    return std::make_shared<NullAuthProvider>();
  }
  // The null provider keeps login requests from asking for a login themselves, and a 401 to a
  // refresh from calling Refresh again while mu_ is held.
  auto own = NewClient(std::make_shared<NullAuthProvider>(), cfg);
  return std::make_shared<LoginAuthProvider>(std::move(own), cfg, typ);
}

}  // namespace client::api
