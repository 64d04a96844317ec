#pragma once

#include <string_view>

#include "base/core/context.h"
#include "tools/queue/session.h"

namespace tools::queue {

class Producer : public Client {
 public:
  using Client::Client;

  // Publishes one job message (JobID = jobID, DestinationID = queue, the
  // notification's type and password as given) to exchange with routing key
  // queue, in confirm mode, and waits for the broker's confirmation: an ack
  // is success; a nack, or a channel or connection closed before any
  // confirmation, is "failed to publish a message, or cannot get ok/ack
  // response". The whole publication has the session's PublishTimeout (none
  // when it is not positive) and ends earlier with ctx; the error then says
  // which, and names the connection.blocked the broker sent, with its
  // reason, when it did not lift it. A session given up that way is only
  // freed by Close.
  base::Result<void> Publish(const base::Context& ctx, std::string_view exchange, std::string_view queue,
                             std::string_view operation_type, std::string_view job_id, std::string_view password);
};

}  // namespace tools::queue
