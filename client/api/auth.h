// API operations of authentication: login, token refresh and logout, by
// account or by LDAP.
#pragma once

#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"

namespace server::api::auth {
// Declarations are enough for the return types below; a caller that reads a result includes
// server/api/auth/auth.h, as auth_provider.cc does.
struct LoginResponse;
struct AccessTokenResponse;
}  // namespace server::api::auth

namespace client::api {

// Pass a client whose provider does not log in by itself: sending asks that provider for an
// Authorization value first, so a login provider without a bearer would start another login.
base::Result<server::api::auth::LoginResponse> LoginByAccount(const base::Context& ctx, Client& c,
                                                              const std::string& user, const config::Secret& password);
base::Result<server::api::auth::LoginResponse> LoginByLDAP(const base::Context& ctx, Client& c, const std::string& user,
                                                           const config::Secret& password);
// With a client that cannot refresh, a refused token surfaces as a wrapped ClientError with
// StatusCode 401, which As finds.
base::Result<server::api::auth::AccessTokenResponse> RefreshByAccount(const base::Context& ctx, Client& c,
                                                                      const std::string& user,
                                                                      const config::Secret& refresh_token);
base::Result<server::api::auth::AccessTokenResponse> RefreshByLDAP(const base::Context& ctx, Client& c,
                                                                   const std::string& user,
                                                                   const config::Secret& refresh_token);
// The token to end is the one given, whatever bearer the client's provider holds.
base::Result<void> LogoutByAccount(const base::Context& ctx, Client& c, const config::Secret& access_token);
base::Result<void> LogoutByLDAP(const base::Context& ctx, Client& c, const config::Secret& access_token);

}  // namespace client::api
