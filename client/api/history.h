// API operations of histories: one, a page of them, and a new record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/json/json.h"
#include "client/api/client.h"
#include "client/api/list_fwd.h"

namespace server::core::history {
struct Entity;
}  // namespace server::core::history

namespace client::api {

// POST /p/history; the answer body is ignored.
base::Result<void> CreateHistory(const base::Context& ctx, Client& c, const std::string& type,
                                 const std::string& result, const std::string& failed_type, const std::string& message,
                                 const std::map<std::string, base::json::Any>& detail);
base::Result<std::vector<server::core::history::Entity>> GetHistories(const base::Context& ctx, Client& c, int64_t skip,
                                                                      int64_t limit,
                                                                      const server::core::query::Query& query,
                                                                      const server::core::sort::Option& sort);
base::Result<server::core::history::Entity> GetHistory(const base::Context& ctx, Client& c, const std::string& id);

}  // namespace client::api
