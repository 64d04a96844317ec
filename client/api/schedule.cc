/*
 * Turns each schedule operation into one HTTP request on the caller's Client and its outcome into
 * a base::Result. The reads decode the answer into ScheduleResponse records, while the writes look
 * only at whether the request failed and drop what was answered. No state is kept between calls:
 * context, client and arguments all come from the caller. Bodies handed in as strings are passed
 * on without being parsed here.
 */
#include "client/api/schedule.h"

#include "client/api/form.h"
#include "client/api/list.h"
#include "server/api/handler/schedule.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"

namespace client::api {

using server::api::handler::ScheduleCSVRequest;
using server::api::handler::ScheduleResponse;

// Paging, query and sort travel in the body of a GET, so anything between client and server has to
// let a GET body through.
base::Result<std::vector<ScheduleResponse>> GetSchedules(const base::Context& ctx, Client& c, int64_t skip,
                                                         int64_t limit, const server::core::query::Query& query,
                                                         const server::core::sort::Option& sort) {
  return c.CallWithBody<std::vector<ScheduleResponse>>(
      ctx, "GET", "/p/schedules", MakeListRequest(skip, limit, query, sort), "failed to create request");
}

// The result of Send goes to DecodeAnswer unchecked, because DecodeAnswer takes the whole Result,
// a failed one included.
base::Result<ScheduleResponse> GetSchedule(const base::Context& ctx, Client& c, const std::string& id) {
  return DecodeAnswer<ScheduleResponse>(c.Send(ctx, "GET", c.GetURLWithID("/p/schedule/", id)));
}

base::Result<void> CreateSchedule(const base::Context& ctx, Client& c, const std::string& body) {
  if (auto r = c.Send(ctx, "POST", c.GetURL("/p/schedule"), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> UpdateSchedule(const base::Context& ctx, Client& c, const std::string& id, const std::string& body) {
  if (auto r = c.Send(ctx, "PUT", c.GetURLWithID("/p/schedule/", id), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> DeleteSchedule(const base::Context& ctx, Client& c, const std::string& id) {
  if (auto r = c.Send(ctx, "DELETE", c.GetURLWithID("/p/schedule/", id)); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> RefreshSchedules(const base::Context& ctx, Client& c) {
  if (auto r = c.Send(ctx, "POST", c.GetURL("/p/schedule/refresh")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> CreateScheduleCSV(const base::Context& ctx, Client& c, const ScheduleCSVRequest& req,
                                     const std::string& file_path) {
  // Checked before the form is built, so a file that fails ends the call with no request made.
  // Both failures carry the same prefix; the wrapped error tells them apart.
  if (auto r = CheckFormFile(file_path); !r) return base::Fail(base::Wrap("failed to create csv schedule", r.error()));
  auto form = FileForm({req.FormFields(), true, file_path});
  if (auto r = c.RequestMultipartStream(ctx, "POST", c.GetURL("/p/schedule/csv"), form); !r) {
    return base::Fail(base::Wrap("failed to create csv schedule", r.error()));
  }
  return {};
}

// Unlike the creation, this sends a plain body and involves no form or local file.
base::Result<void> UpdateScheduleCSV(const base::Context& ctx, Client& c, const std::string& id,
                                     const std::string& body) {
  if (auto r = c.Send(ctx, "PUT", c.GetURLWithID("/p/schedule/csv/", id), body); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
