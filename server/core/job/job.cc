/*
 * Maps the JSON member names of Message to its fields in one table, built on the first call and
 * returned by reference afterwards.
 */
#include "server/core/job/job.h"

namespace server::core::job {

const base::json::Fields<Message>& Message::JsonFields() {
  static const base::json::Fields<Message> kFields("job.Message", {{"JobID", &Message::JobID},
                                                                   {"DestinationID", &Message::DestinationID},
                                                                   {"Notification", &Message::Notification}});
  return kFields;
}

}  // namespace server::core::job
