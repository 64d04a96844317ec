// API operations of schedules, the CSV batch ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"
#include "client/api/list_fwd.h"

namespace server::api::handler {
// A declaration is enough to name the type in the signatures below and keeps the handler header
// out of this one. Code that calls GetSchedules or GetSchedule needs the complete type from
// server/api/handler/schedule.h.
struct ScheduleResponse;
// Likewise, a caller of CreateScheduleCSV includes the handler header to fill in the request.
struct ScheduleCSVRequest;
}  // namespace server::api::handler

namespace client::api {

// `skip` and `limit` are not range-checked here before they go into the list request.
base::Result<std::vector<server::api::handler::ScheduleResponse>> GetSchedules(const base::Context& ctx, Client& c,
                                                                               int64_t skip, int64_t limit,
                                                                               const server::core::query::Query& query,
                                                                               const server::core::sort::Option& sort);
base::Result<server::api::handler::ScheduleResponse> GetSchedule(const base::Context& ctx, Client& c,
                                                                 const std::string& id);
// `body` is the request body already encoded; an error in the result is the one Send reported,
// unchanged.
base::Result<void> CreateSchedule(const base::Context& ctx, Client& c, const std::string& body);
base::Result<void> UpdateSchedule(const base::Context& ctx, Client& c, const std::string& id, const std::string& body);
base::Result<void> DeleteSchedule(const base::Context& ctx, Client& c, const std::string& id);
// Takes no id, since the request addresses no single schedule.
base::Result<void> RefreshSchedules(const base::Context& ctx, Client& c);
// `file_path` names a file on the client's side.
base::Result<void> CreateScheduleCSV(const base::Context& ctx, Client& c,
                                     const server::api::handler::ScheduleCSVRequest& req, const std::string& file_path);
base::Result<void> UpdateScheduleCSV(const base::Context& ctx, Client& c, const std::string& id,
                                     const std::string& body);

}  // namespace client::api
