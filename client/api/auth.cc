/*
 * Turns the login, refresh and logout calls into POST requests sent through the given Client.
 * Logins and refreshes hand their credentials to CallWithBody, which encodes them as JSON, sends
 * them and decodes the answer. Logouts carry a token in the header instead and share LogoutAt.
 */
#include "client/api/auth.h"

#include "server/api/auth/auth.h"

namespace client::api {

using server::api::auth::AccessTokenResponse;
using server::api::auth::LoginAccountRequest;
using server::api::auth::LoginLDAPRequest;
using server::api::auth::LoginResponse;
using server::api::auth::RefreshTokenRequest;

base::Result<LoginResponse> LoginByAccount(const base::Context& ctx, Client& c, const std::string& user,
                                           const config::Secret& password) {
  return c.CallWithBody<LoginResponse>(ctx, "POST", "/auth/account/login", LoginAccountRequest{user, password});
}

base::Result<LoginResponse> LoginByLDAP(const base::Context& ctx, Client& c, const std::string& user,
                                        const config::Secret& password) {
  return c.CallWithBody<LoginResponse>(ctx, "POST", "/auth/ldap/login", LoginLDAPRequest{user, password});
}

// The refresh token travels in the JSON body, not in the Authorization header, which still comes
// from the client's provider.
base::Result<AccessTokenResponse> RefreshByAccount(const base::Context& ctx, Client& c, const std::string& user,
                                                   const config::Secret& refresh_token) {
  return c.CallWithBody<AccessTokenResponse>(ctx, "POST", "/auth/account/refresh",
                                             RefreshTokenRequest{user, refresh_token});
}

base::Result<AccessTokenResponse> RefreshByLDAP(const base::Context& ctx, Client& c, const std::string& user,
                                                const config::Secret& refresh_token) {
  return c.CallWithBody<AccessTokenResponse>(ctx, "POST", "/auth/ldap/refresh",
                                             RefreshTokenRequest{user, refresh_token});
}

namespace {

// Builds the request itself because Client::Call has no parameter for an Authorization value.
base::Result<void> LogoutAt(const base::Context& ctx, Client& c, std::string_view path,
                            const config::Secret& access_token) {
  auto req = NewHTTPRequest(ctx, "POST", c.GetURL(path));
  if (!req) return base::Fail(base::Wrap("failed to retrieve request", req.error()));
  // Setting the request's own value bypasses the provider and rules out a refresh, so a 401 comes
  // back as an error instead of being retried with another token.
  req->authorization = "Bearer " + access_token.String();
  // The answer body is dropped: a status below 400 is success, 400 and above an error.
  if (auto r = c.Request(*req); !r) return base::Fail(base::Wrap("failed to request", r.error()));
  return {};
}

}  // namespace

base::Result<void> LogoutByAccount(const base::Context& ctx, Client& c, const config::Secret& access_token) {
  return LogoutAt(ctx, c, "/p/account/logout", access_token);
}

base::Result<void> LogoutByLDAP(const base::Context& ctx, Client& c, const config::Secret& access_token) {
  return LogoutAt(ctx, c, "/p/ldap/logout", access_token);
}

}  // namespace client::api
