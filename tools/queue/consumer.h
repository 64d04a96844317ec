#pragma once

#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/json/json.h"
#include "tools/queue/session.h"

namespace tools::queue {

class Consumer : public Client {
 public:
  using Client::Client;

  // Consumes queue with manual acknowledgement until ctx is done: each
  // delivery whose body is a JSON object is logged as "received a message"
  // and acknowledged; any other body is logged as "failed to unmarshal" and
  // left unacknowledged (the broker requeues it when the channel closes).
  // When the broker ends the delivery stream (cancels the consumer, closes
  // the channel or the connection) Subscribe fails with
  // "the delivery stream ended: %w". Passwords in a logged message show
  // masked (MaskPasswords).
  base::Result<void> Subscribe(const base::Context& ctx, std::string_view queue);
};

// Replaces the value of every member named "password" (in any case, at any
// depth) by "***", the log form of a secret.
void MaskPasswords(base::json::Any& v);

// A decoded value as Go's "%+v" prints it: map[k:v ...] with sorted keys,
// [a b] for arrays, strings bare, numbers in their shortest form, <nil>.
std::string FormatValue(const base::json::Any& v);

}  // namespace tools::queue
