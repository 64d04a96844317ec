/*
 * Implements the auth command, which logs in, logs out or refreshes tokens for an account or an
 * LDAP user. The flag set fills a shared AuthFlags; at run time Auth resolves and checks those
 * values, reduces the type to a boolean and hands over to the function of the operation. That
 * function decodes the data into its request record, calls the matching API function and logs the
 * outcome. Bad input ends with a usage error before any auth request is sent.
 */
#include "client/api/auth.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/cli/request_body.h"
#include "server/api/auth/auth.h"

namespace client::cmd::cli {

namespace {

using server::api::auth::AccessTokenResponse;
using server::api::auth::LoginAccountRequest;
using server::api::auth::LoginLDAPRequest;
using server::api::auth::RefreshTokenRequest;

// The flag fields of the auth command.
struct AuthFlags {
  // Value of -type; "account" unless the flag is given.
  std::string typ;
  // Value of -operation; it has no default, so leaving it out counts as a missing flag.
  std::string operation;
  // Value of -data. Auth passes it through ResolveData before any function decodes it.
  std::string data;
};

ExitStatus Login(const Call& call, api::Client& client, const AuthFlags& a, bool account) {
  // A starting value that lets either branch assign its result. Each branch assigns or returns
  // before `resp` is read, so this text does not reach the user.
  base::Result<server::api::auth::LoginResponse> resp = base::Fail("unreachable");
  if (account) {
    LoginAccountRequest req;
    if (!DecodeData(a.data, req)) return ExitStatus::kUsageError;
    resp = api::LoginByAccount(call.ctx, client, req.userName, req.password);
  } else {
    LoginLDAPRequest req;
    if (!DecodeData(a.data, req)) return ExitStatus::kUsageError;
    resp = api::LoginByLDAP(call.ctx, client, req.userName, req.password);
  }
  if (!resp) return Fail("failed to login", {{"type", a.typ}, {"err", resp.error()}});
  base::log::Info("success");
  prettyPrint(*resp, call.out);
  return ExitStatus::kSuccess;
}

// One request record serves both types, since logging out needs only the access token. Success is
// logged and nothing is printed on the command's output, unlike login and refresh, which print the
// answer.
ExitStatus Logout(const Call& call, api::Client& client, const AuthFlags& a, bool account) {
  AccessTokenResponse req;
  if (!DecodeData(a.data, req)) return ExitStatus::kUsageError;
  auto r = account ? api::LogoutByAccount(call.ctx, client, req.accessToken)
                   : api::LogoutByLDAP(call.ctx, client, req.accessToken);
  if (!r) return Fail("failed to logout", {{"type", a.typ}, {"err", r.error()}});
  base::log::Info("success");
  return ExitStatus::kSuccess;
}

ExitStatus Refresh(const Call& call, api::Client& client, const AuthFlags& a, bool account) {
  RefreshTokenRequest req;
  if (!DecodeData(a.data, req)) return ExitStatus::kUsageError;
  // Both calls must return the same Result type for the conditional to compile and for one error
  // check and one print to serve both.
  auto resp = account ? api::RefreshByAccount(call.ctx, client, req.userName, req.refreshToken)
                      : api::RefreshByLDAP(call.ctx, client, req.userName, req.refreshToken);
  if (!resp) return Fail("failed to refresh", {{"type", a.typ}, {"err", resp.error()}});
  base::log::Info("success");
  prettyPrint(*resp, call.out);
  return ExitStatus::kSuccess;
}

ExitStatus Auth(const Call& call, api::Client& client, AuthFlags& a) {
  // Must come before the emptiness check, so that the check sees the resolved data.
  if (!ResolveData(call.ctx, a.data)) return ExitStatus::kUsageError;
  // The message names all three flags whichever is absent: "auth -operation login" lacks only the
  // data, as the type has its default.
  if (a.typ.empty() || a.operation.empty() || a.data.empty()) {
    return MissingFlags(call, "required type, operation, data");
  }
  // Anything other than "account" would count as LDAP once reduced to the boolean below, so
  // unknown types have to be stopped here.
  if (a.typ != "account" && a.typ != "ldap") {
    base::log::Error("unsupported", {{"type", a.typ}});
    return ExitStatus::kUsageError;
  }
  const bool account = a.typ == "account";
  if (a.operation == "login") return Login(call, client, a, account);
  if (a.operation == "logout") return Logout(call, client, a, account);
  if (a.operation == "refresh") return Refresh(call, client, a, account);
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command AuthCommand(const Env& env) {
  // Shared by both lambdas: parsing writes through the pointers registered in set_flags and run
  // reads the same object later. Copying the pointer into each lambda keeps the fields alive after
  // this function returns.
  auto a = std::make_shared<AuthFlags>();
  return {
      .name = "auth",
      .synopsis = "handle auth api",
      .usage =
          "auth -type account -operation login -data '{\"userName\": \"admin\", \"password\": \"password\"}':\n"
          "  Login with the account and get tokens.\n"
          "auth -type account -operation logout -data '{\"accessToken\": \"access-token\"}':\n"
          "  Logout by discarding the access token.\n"
          "auth -type account -operation refresh -data '{\"userName\": \"admin\", \"refreshToken\": "
          "\"refresh-token\"}':\n"
          "  Refresh tokens by the refresh token.\n"
          "auth -type ldap -operation login -data '{\"userName\": \"user\", \"password\": \"password\"}':\n"
          "  Login with the LDAP user. The ldap type also provides logout/refresh in the same way as account.\n",
      .set_flags =
          [a](base::flag::FlagSet& f) {
            f.StringVar(&a->typ, "type", "account", "auth type");
            f.StringVar(&a->operation, "operation", "", "operation type");
            f.StringVar(&a->data, "data", "", "request body");
            f.SetChoices("type", {"account", "ldap"});
            f.SetChoices("operation", {"login", "logout", "refresh"});
          },
      .run = [a, &env](const Call& call) { return Auth(call, *env.client, *a); },
  };
}

}  // namespace client::cmd::cli
