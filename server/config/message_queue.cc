#include "server/config/message_queue.h"

#include <vector>

#include "base/http/url.h"

namespace server::config {

std::string RabbitMQ::AMQP() const {
  return "amqp://" + base::http::UserInfoEscape(User) + ":" + base::http::UserInfoEscape(Passwd.String()) + "@" + Host +
         "/";
}

base::log::Value RabbitMQ::LogValue() const {
  return base::log::Value(base::log::Value::Group{{"Host", Host}, {"User", User}, {"Passwd", Passwd}});
}

base::Result<void> MessageQueue::ParseURL() {
  std::vector<std::string_view> pieces;
  std::string_view rest = rabbitmq.Host;
  for (size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1)) {
    pieces.push_back(rest.substr(0, colon));
  }
  pieces.push_back(rest);
  const std::string host = pieces.size() == 2 ? std::string(pieces[0]) : rabbitmq.Host;
  URL = "http://" + host + ":" + std::to_string(Port);
  return {};
}

base::log::Value MessageQueue::LogValue() const {
  return base::log::Value(base::log::Value::Group{
      {"rabbitmq", rabbitmq},
      {"managementPort", Port},
      {"exchange", Exchange},
      {"maxProducerSessions", MaxProducerSessions},
      {"publishTimeout", PublishTimeout},
  });
}

}  // namespace server::config
