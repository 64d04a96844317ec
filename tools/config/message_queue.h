// wharfie's broker settings, read from the environment.
#pragma once

#include "base/core/error.h"
#include "base/env/env.h"
#include "server/config/message_queue.h"

namespace tools::config {

// Binds RABBITMQ_HOST, RABBITMQ_USER (required), RABBITMQ_PASSWORD
// (required), WHARFIE_PORT, AMQP_EXCHANGE, MAX_PRODUCER_SESSIONS and
// AMQP_PUBLISH_TIMEOUT; every problem is reported in one "env:" error.
base::Result<server::config::MessageQueue> ReadMessageQueue(
    const base::env::LookupFunc& lookup = base::env::LookupProcess);

}  // namespace tools::config
