#include "tools/config/message_queue.h"

#include <gtest/gtest.h>

#include <map>

namespace tools::config {
namespace {

base::Result<server::config::MessageQueue> ReadFrom(std::map<std::string, std::string> vars) {
  return ReadMessageQueue([vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ReadMessageQueueTest, DefaultsAndValues) {
  auto d = ReadFrom({{"RABBITMQ_USER", "u"}, {"RABBITMQ_PASSWORD", ""}});
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(d->rabbitmq.Host, "rabbitmq:5672");
  EXPECT_EQ(d->rabbitmq.User, "u");
  EXPECT_TRUE(d->rabbitmq.Passwd.Empty());  // present but empty is accepted
  EXPECT_EQ(d->Port, 15672);
  EXPECT_EQ(d->Exchange, "morva");
  EXPECT_EQ(d->MaxProducerSessions, 512);
  EXPECT_EQ(d->PublishTimeout, std::chrono::seconds(60));
  EXPECT_EQ(d->URL, "");

  auto v = ReadFrom({{"RABBITMQ_HOST", "mq:5673"},
                     {"RABBITMQ_USER", "u"},
                     {"RABBITMQ_PASSWORD", "p"},
                     {"WHARFIE_PORT", "8080"},
                     {"AMQP_EXCHANGE", "x"},
                     {"MAX_PRODUCER_SESSIONS", "3"},
                     {"AMQP_PUBLISH_TIMEOUT", "1m30s"}});
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(v->rabbitmq.Host, "mq:5673");
  EXPECT_EQ(v->rabbitmq.Passwd.String(), "p");
  EXPECT_EQ(v->Port, 8080);
  EXPECT_EQ(v->Exchange, "x");
  EXPECT_EQ(v->MaxProducerSessions, 3);
  EXPECT_EQ(v->PublishTimeout, std::chrono::seconds(90));
}

TEST(ReadMessageQueueTest, ProblemsAreCollected) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  };
  const Case cases[] = {
      {{},
       R"(env: required environment variable "RABBITMQ_USER" is not set; )"
       R"(required environment variable "RABBITMQ_PASSWORD" is not set)"},
      {{{"RABBITMQ_USER", "u"}, {"RABBITMQ_PASSWORD", "p"}, {"WHARFIE_PORT", "abc"}},
       R"(env: parse error on field "Port" of type "int": strconv.ParseInt: parsing "abc": invalid syntax)"},
      {{{"RABBITMQ_PASSWORD", "p"}, {"AMQP_PUBLISH_TIMEOUT", "5"}},
       R"(env: required environment variable "RABBITMQ_USER" is not set; parse error on field "PublishTimeout" of type )"
       R"("time.Duration": unable to parse duration: time: missing unit in duration "5")"},
  };
  for (const auto& c : cases) {
    auto r = ReadFrom(c.vars);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace tools::config
