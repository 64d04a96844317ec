// The job message the server's producers put on the broker: which job, for
// which destination, announcing what.
#pragma once

#include <string>

#include "base/json/json.h"
#include "server/core/notification/notification.h"

namespace server::core::job {

struct Message {
  std::string JobID;
  std::string DestinationID;
  notification::Notification Notification;
  static const base::json::Fields<Message>& JsonFields();
};

}  // namespace server::core::job
