// API operations of server tasks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"
#include "client/api/list_fwd.h"

namespace server::core::task {
// Only declared here, so code that calls GetServerTasks or GetServerTask needs the complete type
// from server/core/task/entity.h.
struct Entity;
}  // namespace server::core::task

namespace client::api {

// An empty vector is a successful result; failures come only through the base::Result.
base::Result<std::vector<server::core::task::Entity>> GetServerTasks(const base::Context& ctx, Client& c, int64_t skip,
                                                                     int64_t limit,
                                                                     const server::core::query::Query& query,
                                                                     const server::core::sort::Option& sort);
base::Result<server::core::task::Entity> GetServerTask(const base::Context& ctx, Client& c, const std::string& id);
// `body` is sent as given, and the result does not carry the new task or its id.
base::Result<void> CreateServerTask(const base::Context& ctx, Client& c, const std::string& body);
base::Result<void> CancelServerTask(const base::Context& ctx, Client& c, const std::string& id);
// Sends the delete directly, without a cancel request before it.
base::Result<void> DeleteServerTask(const base::Context& ctx, Client& c, const std::string& id);

}  // namespace client::api
