#pragma once

#include <map>
#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"
#include "server/core/csvop/operation.h"
#include "server/core/entry/type.h"
#include "server/core/schedule/schedule.h"

namespace server::api::handler {

// A schedule as the server returns it.
struct ScheduleResponse {
  std::string scheduleID;
  core::schedule::Type type;
  std::string interval;
  base::Time startTime;
  std::string taskName;
  std::string description;
  std::map<std::string, base::json::Any> params;
  bool existSchedulerJob = false;
  base::Time nextRunTime;

  static const base::json::Fields<ScheduleResponse>& JsonFields() {
    using R = ScheduleResponse;
    static const base::json::Fields<R> kFields("handler.ScheduleResponse",
                                               {{"scheduleID", &R::scheduleID},
                                                {"type", &R::type},
                                                {"interval", &R::interval},
                                                {"startTime", &R::startTime},
                                                {"taskName", &R::taskName},
                                                {"description", &R::description},
                                                {"params", &R::params, base::json::kOmitEmpty},
                                                {"existSchedulerJob", &R::existSchedulerJob},
                                                {"nextRunTime", &R::nextRunTime}});
    return kFields;
  }
};

// A CSV batch schedule, sent as multipart form fields (the CSV file goes as
// the part "file"). Interval is the duration text as the user wrote it.
struct ScheduleCSVRequest {
  std::string scheduleID;
  core::schedule::Type scheduleType;
  std::string interval;
  std::string startTime;
  std::string description;
  core::entry::Type type;
  core::csvop::Operation operation;

  // The form fields in order, as (name, value).
  std::vector<std::pair<std::string, std::string>> FormFields() const {
    return {{"scheduleID", scheduleID},    {"scheduleType", scheduleType}, {"interval", interval},
            {"startTime", startTime},      {"description", description},   {"type", type.value},
            {"operation", operation.value}};
  }
};

}  // namespace server::api::handler
