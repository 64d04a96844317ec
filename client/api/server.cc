#include "client/api/client.h"

namespace client::api {

using server::api::value::ServerStatus;

base::Result<ServerStatus> Client::GetServerEnvStatus(const base::Context& ctx) {
  return DecodeAnswer<ServerStatus>(Send(ctx, "GET", GetURL("/p/server/env/status")));
}

base::Result<ServerStatus> Client::GetServerEnv(const base::Context& ctx, const std::string& name) {
  if (name == "status") return GetServerEnvStatus(ctx);
  if (name == "ldap") return base::Fail("not implemented");
  return base::Fail("unsupported name: " + name);
}

base::Result<void> Client::DeleteServerLoginSessions(const base::Context& ctx) {
  if (auto r = Send(ctx, "DELETE", GetURL("/p/server/login/sessions")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::RestartAPIServer(const base::Context& ctx) {
  if (auto r = Send(ctx, "POST", GetURL("/p/server/system/restart")); !r) return base::Fail(r.error());
  return {};
}

base::Result<server::core::history::Entity> Client::GetHistory(const base::Context& ctx, const std::string& id) {
  return DecodeAnswer<server::core::history::Entity>(Send(ctx, "GET", GetURLWithID("/p/history/", id)));
}

}  // namespace client::api
