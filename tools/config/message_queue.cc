#include "tools/config/message_queue.h"

namespace tools::config {

base::Result<server::config::MessageQueue> ReadMessageQueue(const base::env::LookupFunc& lookup) {
  server::config::MessageQueue mq;
  base::env::Binder b(lookup);
  b.Bind("RABBITMQ_HOST", "Host", mq.rabbitmq.Host, {.def = "rabbitmq:5672"});
  b.Bind("RABBITMQ_USER", "User", mq.rabbitmq.User, {.required = true});
  b.Bind("RABBITMQ_PASSWORD", "Passwd", mq.rabbitmq.Passwd, {.required = true, .type = "config.Secret"});
  b.Bind("WHARFIE_PORT", "Port", mq.Port, {.def = "15672"});
  b.Bind("AMQP_EXCHANGE", "Exchange", mq.Exchange, {.def = "morva"});
  b.Bind("MAX_PRODUCER_SESSIONS", "MaxProducerSessions", mq.MaxProducerSessions, {.def = "512"});
  b.Bind("AMQP_PUBLISH_TIMEOUT", "PublishTimeout", mq.PublishTimeout, {.def = "60s"});
  if (auto r = b.Finish(); !r) return base::Fail(r.error());
  return mq;
}

}  // namespace tools::config
