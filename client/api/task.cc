#include "client/api/client.h"

namespace client::api {

using server::core::task::Entity;

base::Result<std::vector<Entity>> Client::GetServerTasks(const base::Context& ctx, int64_t skip, int64_t limit,
                                                         const server::core::query::Query& query,
                                                         const server::core::sort::Option& sort) {
  return CallWithBody<std::vector<Entity>>(ctx, "GET", "/p/server/tasks", MakeListRequest(skip, limit, query, sort),
                                           "failed to create request");
}

base::Result<Entity> Client::GetServerTask(const base::Context& ctx, const std::string& id) {
  return DecodeAnswer<Entity>(Send(ctx, "GET", GetURLWithID("/p/server/task/", id)));
}

base::Result<void> Client::CreateServerTask(const base::Context& ctx, const std::string& body) {
  if (auto r = Send(ctx, "POST", GetURL("/p/server/task"), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::CancelServerTask(const base::Context& ctx, const std::string& id) {
  if (auto r = Send(ctx, "POST", GetURLWithID("/p/server/task/", id, "/cancel")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::DeleteServerTask(const base::Context& ctx, const std::string& id) {
  if (auto r = Send(ctx, "DELETE", GetURLWithID("/p/server/task/", id)); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
