// wharfie's broker settings, read from the environment.
#pragma once

#include "base/core/error.h"
#include "base/env/env.h"
#include "base/env/settings.h"
#include "server/config/message_queue.h"

namespace tools::config {

// wharfie's environment, one row a variable: RABBITMQ_HOST, RABBITMQ_USER
// (required), RABBITMQ_PASSWORD (required), WHARFIE_PORT, AMQP_EXCHANGE,
// MAX_PRODUCER_SESSIONS and AMQP_PUBLISH_TIMEOUT.
const std::vector<base::env::Setting<server::config::MessageQueue>>& MessageQueueSettings();

// Reads MessageQueueSettings(); every problem is reported in one "env:"
// error.
base::Result<server::config::MessageQueue> ReadMessageQueue(
    const base::env::LookupFunc& lookup = base::env::LookupProcess);

}  // namespace tools::config
