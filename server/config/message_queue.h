// Settings of the RabbitMQ broker that carries the server's job messages:
// the AMQP connection (`RabbitMQ`) and the message queue around it
// (`MessageQueue`), with the endpoints derived from them.
#pragma once

#include <cstdint>
#include <string>

#include "base/gotext/duration.h"
#include "base/log/log.h"
#include "server/config/secret.h"

namespace server::config {

struct RabbitMQ {
  std::string Host = "rabbitmq:5672";  // AMQP host:port
  std::string User;
  Secret Passwd;

  // "amqp://user:password@host/" with the user and the plain password
  // percent-encoded as URI user information.
  std::string AMQP() const;
  // A group of Host, User and Passwd (the last as "***").
  base::log::Value LogValue() const;
};

struct MessageQueue {
  RabbitMQ rabbitmq;
  int32_t Port = 15672;  // management HTTP API on the host of Host
  std::string Exchange = "morva";
  int32_t MaxProducerSessions = 512;
  base::Duration PublishTimeout = std::chrono::seconds(60);
  std::string URL;  // management API base URL, set by ParseURL
  std::string Revision;

  std::string AMQP() const { return rabbitmq.AMQP(); }
  // Sets URL to "http://<host of Host>:<Port>": the host is the part before
  // the colon when Host has exactly one, Host itself otherwise (no port, or
  // an IPv6 literal). Never fails.
  base::Result<void> ParseURL();
  // rabbitmq, managementPort, exchange, maxProducerSessions, publishTimeout.
  base::log::Value LogValue() const;
};

}  // namespace server::config
