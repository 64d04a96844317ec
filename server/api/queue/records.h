// Records exchanged with the RabbitMQ management HTTP API: request bodies,
// the detailed exchange, bindings, the error body and the queue record that
// wharfie's definitions file is made of.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"

namespace server::api::queue {

using base::json::Any;

// Body of PUT /api/exchanges/{vhost}/{name}.
struct ExchangeSettings {
  std::string type;
  bool durable = false;
  bool auto_delete = false;
  std::map<std::string, Any> arguments;
  static const base::json::Fields<ExchangeSettings>& JsonFields();
};

// Body of PUT /api/queues/{vhost}/{name}.
struct QueueSettings {
  std::string type;
  bool durable = false;
  bool auto_delete = false;
  std::map<std::string, Any> arguments;
  static const base::json::Fields<QueueSettings>& JsonFields();
};

// A binding: the body of POST /api/bindings/... and an element of the
// bindings lists.
struct BindingInfo {
  std::string source;
  std::string vhost;
  std::string destination;
  std::string destination_type;
  std::string routing_key;
  Any arguments;
  std::string properties_key;
  static const base::json::Fields<BindingInfo>& JsonFields();
};

// The detailed exchange of GET /api/exchanges/{vhost}/{name}; the broker's
// statistics are carried through as they came.
struct DetailedExchangeInfo {
  std::string name;
  std::string vhost;
  std::string type;
  bool durable = false;
  bool auto_delete = false;
  bool internal = false;
  Any arguments;
  Any incoming;
  Any outgoing;
  Any message_stats;
  static const base::json::Fields<DetailedExchangeInfo>& JsonFields();
};

// An exchange with the bindings in which it is the source.
struct ExchangeAndBindingInfo {
  DetailedExchangeInfo exchange;
  std::vector<BindingInfo> bindings;
  static const base::json::Fields<ExchangeAndBindingInfo>& JsonFields();
};

// The body of a failed request.
struct ErrorResponse {
  std::string error;
  std::string reason;
  static const base::json::Fields<ErrorResponse>& JsonFields();
};

// ---- the queue record ----

// "auto_delete" as brokers write it: true, false, or "undefined" (false).
// Anything else fails decoding with "Unknown value of auto_delete".
struct AutoDelete {
  bool value = false;
};

// A port as brokers write it: a number, a number in quotes, or "undefined"
// (0).
struct Port {
  int64_t value = 0;
};

struct RateSample {
  int64_t sample = 0;
  int64_t timestamp = 0;
  static const base::json::Fields<RateSample>& JsonFields();
};

struct RateDetails {
  double rate = 0;
  std::optional<std::vector<RateSample>> samples;
  static const base::json::Fields<RateDetails>& JsonFields();
};

struct MessageStats {
  int64_t publish = 0;
  RateDetails publish_details;
  int64_t deliver = 0;
  RateDetails deliver_details;
  int64_t deliver_noack = 0;
  RateDetails deliver_noack_details;
  int64_t deliver_get = 0;
  RateDetails deliver_get_details;
  int64_t redeliver = 0;
  RateDetails redeliver_details;
  int64_t get = 0;
  RateDetails get_details;
  int64_t get_no_ack = 0;
  RateDetails get_no_ack_details;
  int64_t ack = 0;
  RateDetails ack_details;
  int64_t return_unroutable = 0;
  RateDetails return_unroutable_details;
  int64_t drop_unroutable = 0;
  RateDetails drop_unroutable_details;
  static const base::json::Fields<MessageStats>& JsonFields();
};

struct ChannelDetails {
  std::string connection_name;
  std::string name;
  std::string node;
  uint64_t number = 0;
  std::string peer_host;
  Port peer_port;
  std::string user;
  static const base::json::Fields<ChannelDetails>& JsonFields();
};

// Channel details where an empty JSON array stands for an empty record.
struct ConsumerChannel {
  ChannelDetails value;
};

struct ConsumerQueue {
  std::string name;
  std::string vhost;
  static const base::json::Fields<ConsumerQueue>& JsonFields();
};

struct ConsumerDetail {
  Any arguments;
  ConsumerChannel channel_details;
  bool ack_required = false;
  bool active = false;
  std::string active_status;
  std::string consumer_tag;
  bool exclusive = false;
  uint64_t prefetch_count = 0;
  ConsumerQueue queue;
  static const base::json::Fields<ConsumerDetail>& JsonFields();
};

struct GarbageCollection {
  int64_t fullsweep_after = 0;
  int64_t max_heap_size = 0;
  int64_t min_bin_vheap_size = 0;
  int64_t min_heap_size = 0;
  int64_t minor_gcs = 0;
  static const base::json::Fields<GarbageCollection>& JsonFields();
};

struct OwnerPidDetails {
  std::string name;
  Port peer_port;
  std::string peer_host;
  static const base::json::Fields<OwnerPidDetails>& JsonFields();
};

struct BackingQueueStatus {
  int64_t q1 = 0;
  int64_t q2 = 0;
  int64_t q3 = 0;
  int64_t q4 = 0;
  int64_t len = 0;
  int64_t pending_acks = 0;
  int64_t ram_msg_count = 0;
  int64_t ram_ack_count = 0;
  int64_t persistent_count = 0;
  double avg_ingress_rate = 0;
  double avg_egress_rate = 0;
  double avg_ack_ingress_rate = 0;
  double avg_ack_egress_rate = 0;
  static const base::json::Fields<BackingQueueStatus>& JsonFields();
};

// A queue of GET /api/queues/{vhost}[/{name}]; the definitions file is an
// array of these.
struct QueueInfo {
  std::string name;
  std::string type;
  std::string vhost;
  bool durable = false;
  AutoDelete auto_delete;
  bool exclusive = false;
  Any arguments;
  std::string node;
  std::string state;
  std::string leader;
  std::vector<std::string> members;
  std::vector<std::string> online;
  int64_t memory = 0;
  int64_t consumers = 0;
  std::vector<ConsumerDetail> consumer_details;
  double consumer_utilisation = 0;
  std::string exclusive_consumer_tag;
  std::optional<GarbageCollection> garbage_collection;
  std::string policy;
  int64_t message_bytes = 0;
  int64_t message_bytes_persistent = 0;
  int64_t message_bytes_ram = 0;
  int64_t message_bytes_ready = 0;
  int64_t message_bytes_unacknowledged = 0;
  int64_t messages = 0;
  std::optional<RateDetails> messages_details;
  int64_t messages_persistent = 0;
  int64_t messages_ram = 0;
  int64_t messages_ready = 0;
  std::optional<RateDetails> messages_ready_details;
  int64_t messages_unacknowledged = 0;
  std::optional<RateDetails> messages_unacknowledged_details;
  std::optional<MessageStats> message_stats;
  std::optional<OwnerPidDetails> owner_pid_details;
  std::optional<BackingQueueStatus> backing_queue_status;
  int64_t active_consumers = 0;
  static const base::json::Fields<QueueInfo>& JsonFields();
};

}  // namespace server::api::queue

template <>
struct base::json::Codec<server::api::queue::AutoDelete> {
  static void Encode(Encoder& e, const server::api::queue::AutoDelete& v) { e.Bool(v.value); }
  static Result<void> Read(Reader& r, server::api::queue::AutoDelete& v, DecodeState& s);
  static bool IsEmpty(const server::api::queue::AutoDelete& v) { return !v.value; }
  static std::string GoType() { return "queue.AutoDelete"; }
};

template <>
struct base::json::Codec<server::api::queue::Port> {
  static void Encode(Encoder& e, const server::api::queue::Port& v) { e.Int(v.value); }
  static Result<void> Read(Reader& r, server::api::queue::Port& v, DecodeState& s);
  static bool IsEmpty(const server::api::queue::Port& v) { return v.value == 0; }
  static std::string GoType() { return "queue.Port"; }
};

template <>
struct base::json::Codec<server::api::queue::ConsumerChannel> {
  static void Encode(Encoder& e, const server::api::queue::ConsumerChannel& v) {
    Codec<server::api::queue::ChannelDetails>::Encode(e, v.value);
  }
  static Result<void> Read(Reader& r, server::api::queue::ConsumerChannel& v, DecodeState& s);
  static bool IsEmpty(const server::api::queue::ConsumerChannel&) { return false; }
  static std::string GoType() { return "queue.ChannelDetails"; }
};
