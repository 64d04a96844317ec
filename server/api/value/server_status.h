#pragma once

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::api::value {

// The server's environment status: when its API process started. A later
// value than the one seen before means the API server has restarted.
struct ServerStatus {
  base::Time startedAt;

  static const base::json::Fields<ServerStatus>& JsonFields() {
    static const base::json::Fields<ServerStatus> f("value.ServerStatus", {{"startedAt", &ServerStatus::startedAt}});
    return f;
  }
};

}  // namespace server::api::value
