#include "client/api/client.h"

namespace client::api {

using server::api::value::ServerStatus;

using Counts = std::map<std::string, int64_t>;

base::Result<Counts> Client::GetServerDBCollectionsCount(const base::Context& ctx, int64_t skip, int64_t limit,
                                                         const server::core::query::Query& query) {
  return CallWithBody<Counts>(ctx, "GET", "/p/server/db/collections/count",
                              MakeListRequest(skip, limit, query, {"dummy", server::core::sort::kAscending}),
                              "failed to create request");
}

base::Result<Counts> Client::GetServerDBCollectionCount(const base::Context& ctx, const std::string& name,
                                                        const std::vector<std::string>& fields,
                                                        const std::string& index,
                                                        const server::core::query::Query& query) {
  auto body = NewRequestBody(server::api::handler::CollectionCountRequest{fields, index, query});
  if (!body) return base::Fail(body.error());
  return DecodeAnswer<Counts>(Send(ctx, "GET", GetURLWithID("/p/server/db/collection/", name, "/count"), *body));
}

base::Result<std::vector<server::core::history::Entity>> Client::GetHistories(const base::Context& ctx, int64_t skip,
                                                                              int64_t limit,
                                                                              const server::core::query::Query& query,
                                                                              const server::core::sort::Option& sort) {
  return CallWithBody<std::vector<server::core::history::Entity>>(
      ctx, "GET", "/p/histories", MakeListRequest(skip, limit, query, sort), "failed to retrieve request");
}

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
