#include "tools/config/message_queue.h"

namespace tools::config {

using server::config::MessageQueue;

const std::vector<base::env::Setting<MessageQueue>>& MessageQueueSettings() {
  using base::env::Into;
  static const std::vector<base::env::Setting<MessageQueue>> kTable{
      {.var = "RABBITMQ_HOST",
       .def = "rabbitmq:5672",
       .meaning = "the broker's AMQP host:port",
       .bind = Into<MessageQueue>(
           "Host", [](MessageQueue & m) -> auto& { return m.rabbitmq.Host; })},
      {.var = "RABBITMQ_USER",
       .required = true,
       .meaning = "the broker user (AMQP and management API)",
       .bind = Into<MessageQueue>(
           "User", [](MessageQueue & m) -> auto& { return m.rabbitmq.User; })},
      {.var = "RABBITMQ_PASSWORD",
       .required = true,
       .secret = true,
       .meaning = "the user's password",
       .bind = Into<MessageQueue>(
           "Passwd", [](MessageQueue & m) -> auto& { return m.rabbitmq.Passwd; })},
      {.var = "WHARFIE_PORT",
       .def = "15672",
       .meaning = "the management API port on the same host",
       .bind = Into<MessageQueue>("Port", &MessageQueue::Port)},
      {.var = "AMQP_EXCHANGE",
       .def = "morva",
       .meaning = "the exchange name; carried and logged only",
       .bind = Into<MessageQueue>("Exchange", &MessageQueue::Exchange)},
      {.var = "MAX_PRODUCER_SESSIONS",
       .def = "512",
       .meaning = "the maximum of producer sessions; carried and logged only",
       .bind = Into<MessageQueue>("MaxProducerSessions", &MessageQueue::MaxProducerSessions)},
      {.var = "AMQP_PUBLISH_TIMEOUT",
       .def = "60s",
       .meaning = "the time limit of a publication",
       .bind = Into<MessageQueue>("PublishTimeout", &MessageQueue::PublishTimeout)},
  };
  return kTable;
}

base::Result<MessageQueue> ReadMessageQueue(const base::env::LookupFunc& lookup) {
  return base::env::ReadSettings(MessageQueueSettings(), lookup);
}

}  // namespace tools::config
