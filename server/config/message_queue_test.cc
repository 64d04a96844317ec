#include "server/config/message_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace server::config {
namespace {

std::string TextLine(const base::log::Value& v) {
  std::string line;
  base::log::Logger logger(base::log::NewTextHandler(
      {.add_source = false, .level = nullptr, .sink = [&line](std::string_view l) { line = std::string(l); }}));
  logger.Info("m", {{"cfg", v}});
  return line.substr(line.find("msg=m ") + 6);
}

TEST(MessageQueueTest, ManagementURLDropsTheAMQPPort) {
  struct Case {
    std::string host;
    int32_t port;
    std::string want;
  };
  const Case cases[] = {
      {"broker.example:5673", 15672, "http://broker.example:15672"},
      {"broker.example", 15672, "http://broker.example:15672"},
      {"rabbitmq:5672", 8080, "http://rabbitmq:8080"},
      {"::1", 15672, "http://::1:15672"},  // more than one colon: taken whole
  };
  for (const auto& c : cases) {
    MessageQueue mq;
    mq.rabbitmq.Host = c.host;
    mq.Port = c.port;
    ASSERT_TRUE(mq.ParseURL());
    EXPECT_EQ(mq.URL, c.want) << c.host;
  }
}

TEST(MessageQueueTest, AMQPURLPercentEncodesUserInformation) {
  MessageQueue mq;
  mq.rabbitmq.Host = "127.0.0.1:5672";
  mq.rabbitmq.User = "ad@min";
  mq.rabbitmq.Passwd = Secret("p@ss:w/rd?x y%");
  EXPECT_EQ(mq.AMQP(), "amqp://ad%40min:p%40ss%3Aw%2Frd%3Fx%20y%25@127.0.0.1:5672/");
  mq.rabbitmq.Passwd = Secret("a-b_c.d~e!$&'()*+,;=");
  EXPECT_EQ(mq.AMQP(), "amqp://ad%40min:a-b_c.d~e%21$&%27%28%29%2A+,;=@127.0.0.1:5672/");
}

TEST(MessageQueueTest, LogFormMasksThePassword) {
  MessageQueue mq;
  mq.rabbitmq.User = "alice";
  mq.rabbitmq.Passwd = Secret("s3cret");
  mq.PublishTimeout = std::chrono::minutes(2);
  mq.URL = "http://rabbitmq:15672";
  EXPECT_EQ(TextLine(mq),
            "cfg.rabbitmq.Host=rabbitmq:5672 cfg.rabbitmq.User=alice cfg.rabbitmq.Passwd=*** cfg.managementPort=15672 "
            "cfg.exchange=morva cfg.maxProducerSessions=512 cfg.publishTimeout=2m0s\n");
}

}  // namespace
}  // namespace server::config
