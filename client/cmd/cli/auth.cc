#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/cli/request_body.h"

namespace client::cmd::cli {

namespace {

using server::api::auth::AccessTokenResponse;
using server::api::auth::LoginAccountRequest;
using server::api::auth::LoginLDAPRequest;
using server::api::auth::RefreshTokenRequest;

class AuthCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "auth"; }
  std::string Synopsis() const override { return "handle auth api"; }
  std::string Usage() const override {
    return "auth -type account -operation login -data '{\"userName\": \"admin\", \"password\": \"password\"}':\n"
           "  Login with the account and get tokens.\n"
           "auth -type account -operation logout -data '{\"accessToken\": \"access-token\"}':\n"
           "  Logout by discarding the access token.\n"
           "auth -type account -operation refresh -data '{\"userName\": \"admin\", \"refreshToken\": "
           "\"refresh-token\"}':\n"
           "  Refresh tokens by the refresh token.\n"
           "auth -type ldap -operation login -data '{\"userName\": \"user\", \"password\": \"password\"}':\n"
           "  Login with the LDAP user. The ldap type also provides logout/refresh in the same way as account.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&typ, "type", "account", "auth type");
    f.StringVar(&operation, "operation", "", "operation type");
    f.StringVar(&data, "data", "", "request body");
    f.SetChoices("type", {"account", "ldap"});
    f.SetChoices("operation", {"login", "logout", "refresh"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    if (typ.empty() || operation.empty() || data.empty()) return MissingFlags(f, "required type, operation, data");
    if (typ != "account" && typ != "ldap") {
      base::log::Error("unsupported", {{"type", typ}});
      return ExitStatus::kUsageError;
    }
    api::Client& client = this->client();
    const bool account = typ == "account";
    if (operation == "login") return Login(ctx, client, account);
    if (operation == "logout") return Logout(ctx, client, account);
    if (operation == "refresh") return Refresh(ctx, client, account);
    return ExitStatus::kSuccess;
  }

  std::string typ;
  std::string operation;
  std::string data;

 private:
  ExitStatus Login(const base::Context& ctx, api::Client& client, bool account) {
    base::Result<server::api::auth::LoginResponse> resp = base::Fail("unreachable");
    if (account) {
      LoginAccountRequest req;
      if (!DecodeData(data, req)) return ExitStatus::kUsageError;
      resp = client.LoginByAccount(ctx, req.userName, req.password);
    } else {
      LoginLDAPRequest req;
      if (!DecodeData(data, req)) return ExitStatus::kUsageError;
      resp = client.LoginByLDAP(ctx, req.userName, req.password);
    }
    if (!resp) {
      base::log::Error("failed to login", {{"type", typ}, {"err", resp.error()}});
      return ExitStatus::kFailure;
    }
    base::log::Info("success");
    prettyPrint(*resp);
    return ExitStatus::kSuccess;
  }

  ExitStatus Logout(const base::Context& ctx, api::Client& client, bool account) {
    AccessTokenResponse req;
    if (!DecodeData(data, req)) return ExitStatus::kUsageError;
    auto r = account ? client.LogoutByAccount(ctx, req.accessToken) : client.LogoutByLDAP(ctx, req.accessToken);
    if (!r) {
      base::log::Error("failed to logout", {{"type", typ}, {"err", r.error()}});
      return ExitStatus::kFailure;
    }
    base::log::Info("success");
    return ExitStatus::kSuccess;
  }

  ExitStatus Refresh(const base::Context& ctx, api::Client& client, bool account) {
    RefreshTokenRequest req;
    if (!DecodeData(data, req)) return ExitStatus::kUsageError;
    auto resp = account ? client.RefreshByAccount(ctx, req.userName, req.refreshToken)
                        : client.RefreshByLDAP(ctx, req.userName, req.refreshToken);
    if (!resp) {
      base::log::Error("failed to refresh", {{"type", typ}, {"err", resp.error()}});
      return ExitStatus::kFailure;
    }
    base::log::Info("success");
    prettyPrint(*resp);
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<Command> NewAuthCommand(const Env& env) { return std::make_shared<AuthCommand>(env); }

}  // namespace client::cmd::cli
