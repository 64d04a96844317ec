#include "client/api/form.h"

namespace client::api {

using server::api::handler::ScheduleCSVRequest;
using server::api::handler::ScheduleResponse;

base::Result<std::vector<ScheduleResponse>> Client::GetSchedules(const base::Context& ctx, int64_t skip, int64_t limit,
                                                                 const server::core::query::Query& query,
                                                                 const server::core::sort::Option& sort) {
  return CallWithBody<std::vector<ScheduleResponse>>(
      ctx, "GET", "/p/schedules", MakeListRequest(skip, limit, query, sort), "failed to create request");
}

base::Result<ScheduleResponse> Client::GetSchedule(const base::Context& ctx, const std::string& id) {
  return DecodeAnswer<ScheduleResponse>(Send(ctx, "GET", GetURLWithID("/p/schedule/", id)));
}

base::Result<void> Client::CreateSchedule(const base::Context& ctx, const std::string& body) {
  if (auto r = Send(ctx, "POST", GetURL("/p/schedule"), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::UpdateSchedule(const base::Context& ctx, const std::string& id, const std::string& body) {
  if (auto r = Send(ctx, "PUT", GetURLWithID("/p/schedule/", id), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::DeleteSchedule(const base::Context& ctx, const std::string& id) {
  if (auto r = Send(ctx, "DELETE", GetURLWithID("/p/schedule/", id)); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::RefreshSchedules(const base::Context& ctx) {
  if (auto r = Send(ctx, "POST", GetURL("/p/schedule/refresh")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::CreateScheduleCSV(const base::Context& ctx, const ScheduleCSVRequest& req,
                                             const std::string& file_path) {
  if (auto r = CheckFormFile(file_path); !r) return base::Fail(base::Wrap("failed to create csv schedule", r.error()));
  auto form = FileForm({req.FormFields(), true, file_path});
  if (auto r = RequestMultipartStream(ctx, "POST", GetURL("/p/schedule/csv"), form); !r) {
    return base::Fail(base::Wrap("failed to create csv schedule", r.error()));
  }
  return {};
}

base::Result<void> Client::UpdateScheduleCSV(const base::Context& ctx, const std::string& id, const std::string& body) {
  if (auto r = Send(ctx, "PUT", GetURLWithID("/p/schedule/csv/", id), body); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
