#include "server/api/queue/records.h"

#include <gtest/gtest.h>

#include "base/json/reference.h"

namespace server::api::queue {
namespace {

using Definitions = std::vector<QueueInfo>;

TEST(DefinitionsTest, WritesOnlyWhatIsSetBesidesTheAlwaysKeys) {
  EXPECT_EQ(base::json::Marshal(Definitions{}, true), "[]");
  QueueInfo bare;
  bare.name = "a";
  EXPECT_EQ(base::json::Marshal(Definitions{bare}, true),
            R"([{"name":"a","durable":false,"auto_delete":false,"arguments":null}])");
}

TEST(DefinitionsTest, BrokerRecordRoundTrips) {
  // A queue as the broker lists it, keys in the record's order.
  const std::string listed =
      R"({"name":"q<1>","type":"classic","vhost":"/","durable":true,"auto_delete":false,"exclusive":true,)"
      R"("arguments":{"x-max-length":10},"node":"rabbit@h","state":"running","members":["a"],"memory":14000,)"
      R"("consumers":1,"consumer_details":[{"arguments":{},"channel_details":{"connection_name":"c","name":"n",)"
      R"("node":"rabbit@h","number":1,"peer_host":"127.0.0.1","peer_port":40000,"user":"u"},"ack_required":true,)"
      R"("active":true,"active_status":"up","consumer_tag":"t","prefetch_count":0,"queue":{"name":"q<1>"}}],)"
      R"("consumer_utilisation":0.5,"garbage_collection":{"fullsweep_after":65535,"max_heap_size":0,)"
      R"("min_bin_vheap_size":46422,"min_heap_size":233,"minor_gcs":3},"message_bytes":5,"messages":2,)"
      R"("messages_details":{"rate":0.2,"samples":[{"sample":2,"timestamp":1700000000000}]},)"
      R"("messages_ready_details":{"rate":0,"samples":null},)"
      R"("message_stats":{"publish":2,"publish_details":{"rate":0,"samples":null},"deliver":0,)"
      R"("deliver_details":{"rate":0,"samples":null},"deliver_noack":0,"deliver_noack_details":{"rate":0,"samples":null},)"
      R"("deliver_get":0,"deliver_get_details":{"rate":0,"samples":null},"redeliver":0,)"
      R"("redeliver_details":{"rate":0,"samples":null},"get":0,"get_details":{"rate":0,"samples":null},"get_no_ack":0,)"
      R"("get_no_ack_details":{"rate":0,"samples":null},"ack":0,"ack_details":{"rate":0,"samples":null},)"
      R"("return_unroutable":0,"return_unroutable_details":{"rate":0,"samples":null},"drop_unroutable":0,)"
      R"("drop_unroutable_details":{"rate":0,"samples":null}},"owner_pid_details":{"name":"o","peer_port":5},)"
      R"("backing_queue_status":{"len":2,"avg_ingress_rate":0.25},"active_consumers":1})";
  QueueInfo q;
  ASSERT_TRUE(base::json::Unmarshal(listed, q));
  std::string want = listed;
  want.replace(want.find("q<1>"), 4, "q\\u003c1\\u003e");
  want.replace(want.find("q<1>"), 4, "q\\u003c1\\u003e");
  EXPECT_EQ(base::json::Marshal(q, true), want);
}

TEST(DefinitionsTest, TolerantReadings) {
  struct Case {
    std::string json;
    bool auto_delete;
    int64_t owner_port;
  };
  const Case cases[] = {
      {R"({"name":"a","auto_delete":true})", true, 0},
      {R"({"name":"a","auto_delete":"undefined","owner_pid_details":{"peer_port":"5672"}})", false, 5672},
      {R"({"name":"a","auto_delete":false,"owner_pid_details":{"peer_port":"undefined"}})", false, 0},
      {R"({"name":"a","owner_pid_details":{"peer_port":61000},"unknown":[1,2]})", false, 61000},
  };
  for (const auto& c : cases) {
    QueueInfo q;
    auto r = base::json::Unmarshal(c.json, q);
    ASSERT_TRUE(r) << c.json << ": " << r.error().Text();
    EXPECT_EQ(q.auto_delete.value, c.auto_delete) << c.json;
    EXPECT_EQ(q.owner_pid_details ? q.owner_pid_details->peer_port.value : 0, c.owner_port) << c.json;
  }

  QueueInfo q;
  ASSERT_TRUE(
      base::json::Unmarshal(R"({"name":"a","consumer_details":[{"channel_details":[],"queue":{"name":"a"}}]})", q));
  ASSERT_EQ(q.consumer_details.size(), 1u);
  EXPECT_EQ(base::json::Marshal(q.consumer_details[0].channel_details, true),
            R"({"connection_name":"","name":"","node":"","number":0,"peer_host":"","peer_port":0,"user":""})");
}

TEST(DefinitionsTest, BadValuesFail) {
  struct Case {
    std::string json;
    std::string want;
  };
  const Case cases[] = {
      {R"([{"name":"a","auto_delete":"yes"}])", "Unknown value of auto_delete"},
      {R"([{"name":"a","auto_delete":1}])", "Unknown value of auto_delete"},
      {R"([{"name":"a","owner_pid_details":{"peer_port":"x"}}])", R"(strconv.ParseInt: parsing "x": invalid syntax)"},
      {R"([{"name":"a","consumer_details":[{"channel_details":[1]}]}])",
       "json: cannot unmarshal array into Go struct field ConsumerDetail.consumer_details.channel_details of type "
       "queue.ChannelDetails"},
      {R"([{"name":1}])", "json: cannot unmarshal number into Go struct field QueueInfo.name of type string"},
      {R"({"name":"a"})", "json: cannot unmarshal object into Go value of type []queue.QueueInfo"},
      {R"([{"name":"a"})", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    Definitions d;
    auto r = base::json::Unmarshal(c.json, d);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().Text(), c.want) << c.json;
  }
}

// The brokers' tolerant members at their edges: null, other kinds, escaped
// texts; read from the text and from a parsed tree alike.
TEST(DefinitionsTest, TolerantMembersAtTheirEdges) {
  struct Case {
    std::string member;  // a member of a queue's owner_pid_details, or of the queue
    std::string want;    // the members read back, or the error
  };
  const Case cases[] = {
      {R"("peer_port":null)", "0 false"},
      {R"("peer_port":"undefin\u0065d")", "0 false"},
      {R"("peer_port":" 1")", R"(strconv.ParseInt: parsing " 1": invalid syntax)"},
      {R"("peer_port":1.5)", R"(strconv.ParseInt: parsing "1.5": invalid syntax)"},
      {R"("peer_port":99999999999)", R"(strconv.ParseInt: parsing "99999999999": value out of range)"},
      {R"("peer_port":true)", "json: cannot unmarshal bool into a port"},
      {R"("peer_port":[5672])", "json: cannot unmarshal array into a port"},
      {R"("PEER_PORT":"5672")", "5672 false"},
      {R"("peer_port":1,"peer_port":2)", "2 false"},
      {R"("auto_delete":null)", "Unknown value of auto_delete"},
      {R"("auto_delete":"\u0075ndefined")", "Unknown value of auto_delete"},
      {R"("Auto_Delete":true)", "0 true"},
  };
  for (const auto& c : cases) {
    const bool owner = c.member.find("auto_delete") == std::string::npos && c.member.find("Auto") == std::string::npos;
    const std::string json =
        owner ? R"({"name":"a","owner_pid_details":{)" + c.member + "}}" : R"({"name":"a",)" + c.member + "}";
    QueueInfo read;
    QueueInfo tree;
    auto r = base::json::Unmarshal(json, read);
    auto t = base::json::reference::TreeUnmarshal(json, tree);
    for (const auto& [res, q] : {std::pair{r, &read}, std::pair{t, &tree}}) {
      const std::string got = res ? std::to_string(q->owner_pid_details ? q->owner_pid_details->peer_port.value : 0) +
                                        " " + (q->auto_delete.value ? "true" : "false")
                                  : res.error().Text();
      EXPECT_EQ(got, c.want) << json;
    }
  }

  for (const std::string channel : {"[ ]", "[\n]", "null", "{}"}) {
    QueueInfo q;
    const std::string json = R"({"name":"a","consumer_details":[{"channel_details":)" + channel + "}]}";
    ASSERT_TRUE(base::json::Unmarshal(json, q)) << json;
    ASSERT_EQ(q.consumer_details.size(), 1u);
    EXPECT_EQ(q.consumer_details[0].channel_details.value.peer_port.value, 0) << json;
  }
}

}  // namespace
}  // namespace server::api::queue
