/*
 * Maps the operations on server tasks to HTTP requests: the list lives under /p/server/tasks, a
 * single task under /p/server/task. The two reads decode into Entity; creating, cancelling and
 * deleting return only success or the error from Send. Each call stands alone, with no task state
 * held on the client side.
 */
#include "client/api/task.h"

#include "client/api/list.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"
#include "server/core/task/entity.h"

namespace client::api {

using server::core::task::Entity;

base::Result<std::vector<Entity>> GetServerTasks(const base::Context& ctx, Client& c, int64_t skip, int64_t limit,
                                                 const server::core::query::Query& query,
                                                 const server::core::sort::Option& sort) {
  return c.CallWithBody<std::vector<Entity>>(ctx, "GET", "/p/server/tasks", MakeListRequest(skip, limit, query, sort),
                                             "failed to create request");
}

base::Result<Entity> GetServerTask(const base::Context& ctx, Client& c, const std::string& id) {
  return DecodeAnswer<Entity>(c.Send(ctx, "GET", c.GetURLWithID("/p/server/task/", id)));
}

base::Result<void> CreateServerTask(const base::Context& ctx, Client& c, const std::string& body) {
  if (auto r = c.Send(ctx, "POST", c.GetURL("/p/server/task"), body); !r) return base::Fail(r.error());
  return {};
}

// Cancelling is a POST to the task's path with "/cancel" added, so id "42" gives /p/server/task/,
// 42 and /cancel. It does not delete the task's record by itself; DeleteServerTask is a separate
// request.
base::Result<void> CancelServerTask(const base::Context& ctx, Client& c, const std::string& id) {
  if (auto r = c.Send(ctx, "POST", c.GetURLWithID("/p/server/task/", id, "/cancel")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> DeleteServerTask(const base::Context& ctx, Client& c, const std::string& id) {
  if (auto r = c.Send(ctx, "DELETE", c.GetURLWithID("/p/server/task/", id)); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
