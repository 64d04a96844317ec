// Values the server reports about itself.
#pragma once

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::api::value {

// The moment the server's API process started; a later value than one seen
// before means the API server has restarted.
struct ServerStatus {
  base::Time startedAt;

  static const base::json::Fields<ServerStatus>& JsonFields() {
    static const base::json::Fields<ServerStatus> kFields("value.ServerStatus",
                                                          {{"startedAt", &ServerStatus::startedAt}});
    return kFields;
  }
};

}  // namespace server::api::value
