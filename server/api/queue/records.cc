/*
 * Maps the queue API's records to and from JSON and reads three values whose JSON form varies.
 * Each record has a table pairing keys with members, which the JSON library uses in both
 * directions; the order of the table is the order of the output. A table is built on the first
 * call of its JsonFields, kept for the life of the program and returned by reference. The codecs
 * at the end turn alternative spellings, such as "undefined" or an empty array, into ordinary
 * values, so code that uses the records does not meet them.
 */
#include "server/api/queue/records.h"

#include "base/gotext/strconv.h"

namespace server::api::queue {

using base::json::Field;
using base::json::Fields;
using base::json::kEmbedded;
using base::json::kOmitEmpty;

// Type and durable are written even when empty or false, while auto_delete and arguments vanish
// when empty. Creating a "fanout" exchange therefore sends just {"type":"fanout","durable":true}.
const Fields<ExchangeSettings>& ExchangeSettings::JsonFields() {
  static const Fields<ExchangeSettings> kFields("queue.ExchangeSettings",
                                                {{"type", &ExchangeSettings::type},
                                                 {"durable", &ExchangeSettings::durable},
                                                 {"auto_delete", &ExchangeSettings::auto_delete, kOmitEmpty},
                                                 {"arguments", &ExchangeSettings::arguments, kOmitEmpty}});
  return kFields;
}

// An empty type is still written, so a queue declared without one sends
// {"type":"","durable":true}. Marking type as kOmitEmpty would change that request body.
const Fields<QueueSettings>& QueueSettings::JsonFields() {
  static const Fields<QueueSettings> kFields("queue.QueueSettings",
                                             {{"type", &QueueSettings::type},
                                              {"durable", &QueueSettings::durable},
                                              {"auto_delete", &QueueSettings::auto_delete, kOmitEmpty},
                                              {"arguments", &QueueSettings::arguments, kOmitEmpty}});
  return kFields;
}

// Serves both the binding request and the bindings the broker lists. A request has no
// properties_key, so the key is left out there; arguments has no kOmitEmpty and appears even when
// empty, as {}.
const Fields<BindingInfo>& BindingInfo::JsonFields() {
  static const Fields<BindingInfo> kFields("queue.BindingInfo",
                                           {{"source", &BindingInfo::source},
                                            {"vhost", &BindingInfo::vhost, kOmitEmpty},
                                            {"destination", &BindingInfo::destination},
                                            {"destination_type", &BindingInfo::destination_type},
                                            {"routing_key", &BindingInfo::routing_key},
                                            {"arguments", &BindingInfo::arguments},
                                            {"properties_key", &BindingInfo::properties_key, kOmitEmpty}});
  return kFields;
}

// None of the keys is optional on output: an exchange read without statistics is written with
// "message_stats":null, and false flags are spelled out.
const Fields<DetailedExchangeInfo>& DetailedExchangeInfo::JsonFields() {
  static const Fields<DetailedExchangeInfo> kFields("queue.DetailedExchangeInfo",
                                                    {{"name", &DetailedExchangeInfo::name},
                                                     {"vhost", &DetailedExchangeInfo::vhost},
                                                     {"type", &DetailedExchangeInfo::type},
                                                     {"durable", &DetailedExchangeInfo::durable},
                                                     {"auto_delete", &DetailedExchangeInfo::auto_delete},
                                                     {"internal", &DetailedExchangeInfo::internal},
                                                     {"arguments", &DetailedExchangeInfo::arguments},
                                                     {"incoming", &DetailedExchangeInfo::incoming},
                                                     {"outgoing", &DetailedExchangeInfo::outgoing},
                                                     {"message_stats", &DetailedExchangeInfo::message_stats}});
  return kFields;
}

// kEmbedded puts the exchange's own keys straight into this object, which is why its key is empty.
// The output is one flat object, {"name":...,"message_stats":...,"bindings":[...]}, with the
// bindings after the exchange's keys.
const Fields<ExchangeAndBindingInfo>& ExchangeAndBindingInfo::JsonFields() {
  static const Fields<ExchangeAndBindingInfo> kFields(
      "queue.ExchangeAndBindingInfo",
      {{"", &ExchangeAndBindingInfo::exchange, kEmbedded}, {"bindings", &ExchangeAndBindingInfo::bindings}});
  return kFields;
}

// Read from the body of a failed answer. {"error":"Object Not Found","reason":"Not Found"} with
// status 404 ends up in the client's text as "Error 404 (Object Not Found): Not Found"; without a
// reason, nothing follows the last colon.
const Fields<ErrorResponse>& ErrorResponse::JsonFields() {
  static const Fields<ErrorResponse> kFields("queue.ErrorResponse",
                                             {{"error", &ErrorResponse::error}, {"reason", &ErrorResponse::reason}});
  return kFields;
}

const Fields<RateSample>& RateSample::JsonFields() {
  static const Fields<RateSample> kFields("queue.RateSample",
                                          {{"sample", &RateSample::sample}, {"timestamp", &RateSample::timestamp}});
  return kFields;
}

// Both keys are written even when the rate is zero or there are no samples.
const Fields<RateDetails>& RateDetails::JsonFields() {
  static const Fields<RateDetails> kFields("queue.RateDetails",
                                           {{"rate", &RateDetails::rate}, {"samples", &RateDetails::samples}});
  return kFields;
}

const Fields<MessageStats>& MessageStats::JsonFields() {
  using M = MessageStats;
  // Ten counters, each followed by its details record under the same name plus "_details". The
  // keys are wire names and are not spelled alike: "deliver_noack" has no second underscore but
  // "get_no_ack" has, so they cannot be derived from one another. Zero counters are written too.
  static const Fields<M> kFields("queue.MessageStats", {{"publish", &M::publish},
                                                        {"publish_details", &M::publish_details},
                                                        {"deliver", &M::deliver},
                                                        {"deliver_details", &M::deliver_details},
                                                        {"deliver_noack", &M::deliver_noack},
                                                        {"deliver_noack_details", &M::deliver_noack_details},
                                                        {"deliver_get", &M::deliver_get},
                                                        {"deliver_get_details", &M::deliver_get_details},
                                                        {"redeliver", &M::redeliver},
                                                        {"redeliver_details", &M::redeliver_details},
                                                        {"get", &M::get},
                                                        {"get_details", &M::get_details},
                                                        {"get_no_ack", &M::get_no_ack},
                                                        {"get_no_ack_details", &M::get_no_ack_details},
                                                        {"ack", &M::ack},
                                                        {"ack_details", &M::ack_details},
                                                        {"return_unroutable", &M::return_unroutable},
                                                        {"return_unroutable_details", &M::return_unroutable_details},
                                                        {"drop_unroutable", &M::drop_unroutable},
                                                        {"drop_unroutable_details", &M::drop_unroutable_details}});
  return kFields;
}

// The ConsumerChannel codec below also reads its object form through this table, so a key added
// here is understood there as well.
const Fields<ChannelDetails>& ChannelDetails::JsonFields() {
  using C = ChannelDetails;
  static const Fields<C> kFields("queue.ChannelDetails", {{"connection_name", &C::connection_name},
                                                          {"name", &C::name},
                                                          {"node", &C::node},
                                                          {"number", &C::number},
                                                          {"peer_host", &C::peer_host},
                                                          {"peer_port", &C::peer_port},
                                                          {"user", &C::user}});
  return kFields;
}

const Fields<ConsumerQueue>& ConsumerQueue::JsonFields() {
  static const Fields<ConsumerQueue> kFields(
      "queue.ConsumerQueue", {{"name", &ConsumerQueue::name}, {"vhost", &ConsumerQueue::vhost, kOmitEmpty}});
  return kFields;
}

// Only exclusive is dropped when empty. The other keys are written in every case, so ack_required
// and active show up as false rather than disappear.
const Fields<ConsumerDetail>& ConsumerDetail::JsonFields() {
  using C = ConsumerDetail;
  static const Fields<C> kFields("queue.ConsumerDetail", {{"arguments", &C::arguments},
                                                          {"channel_details", &C::channel_details},
                                                          {"ack_required", &C::ack_required},
                                                          {"active", &C::active},
                                                          {"active_status", &C::active_status},
                                                          {"consumer_tag", &C::consumer_tag},
                                                          {"exclusive", &C::exclusive, kOmitEmpty},
                                                          {"prefetch_count", &C::prefetch_count},
                                                          {"queue", &C::queue}});
  return kFields;
}

const Fields<GarbageCollection>& GarbageCollection::JsonFields() {
  using G = GarbageCollection;
  static const Fields<G> kFields("queue.GarbageCollection", {{"fullsweep_after", &G::fullsweep_after},
                                                             {"max_heap_size", &G::max_heap_size},
                                                             {"min_bin_vheap_size", &G::min_bin_vheap_size},
                                                             {"min_heap_size", &G::min_heap_size},
                                                             {"minor_gcs", &G::minor_gcs}});
  return kFields;
}

// All three keys are optional, so a record with nothing set has no keys to write.
const Fields<OwnerPidDetails>& OwnerPidDetails::JsonFields() {
  using O = OwnerPidDetails;
  static const Fields<O> kFields("queue.OwnerPidDetails", {{"name", &O::name, kOmitEmpty},
                                                           {"peer_port", &O::peer_port, kOmitEmpty},
                                                           {"peer_host", &O::peer_host, kOmitEmpty}});
  return kFields;
}

// Every key is optional: an empty value leaves no trace in the output, and a reader of that output
// cannot tell a zero from a value that was never reported.
const Fields<BackingQueueStatus>& BackingQueueStatus::JsonFields() {
  using B = BackingQueueStatus;
  static const Fields<B> kFields("queue.BackingQueueStatus",
                                 {{"q1", &B::q1, kOmitEmpty},
                                  {"q2", &B::q2, kOmitEmpty},
                                  {"q3", &B::q3, kOmitEmpty},
                                  {"q4", &B::q4, kOmitEmpty},
                                  {"len", &B::len, kOmitEmpty},
                                  {"pending_acks", &B::pending_acks, kOmitEmpty},
                                  {"ram_msg_count", &B::ram_msg_count, kOmitEmpty},
                                  {"ram_ack_count", &B::ram_ack_count, kOmitEmpty},
                                  {"persistent_count", &B::persistent_count, kOmitEmpty},
                                  {"avg_ingress_rate", &B::avg_ingress_rate, kOmitEmpty},
                                  {"avg_egress_rate", &B::avg_egress_rate, kOmitEmpty},
                                  {"avg_ack_ingress_rate", &B::avg_ack_ingress_rate, kOmitEmpty},
                                  {"avg_ack_egress_rate", &B::avg_ack_egress_rate, kOmitEmpty}});
  return kFields;
}

// The record of the definitions file as well as of the broker's queue list. Only name, durable,
// auto_delete and arguments are written unconditionally; the rest is left out when empty, which
// keeps an exported queue short. What is written has to read back and write the same text again,
// so a member added here needs a form that its own reader accepts.
const Fields<QueueInfo>& QueueInfo::JsonFields() {
  using Q = QueueInfo;
  static const Fields<Q> kFields("queue.QueueInfo",
                                 {{"name", &Q::name},
                                  {"type", &Q::type, kOmitEmpty},
                                  {"vhost", &Q::vhost, kOmitEmpty},
                                  {"durable", &Q::durable},
                                  {"auto_delete", &Q::auto_delete},
                                  {"exclusive", &Q::exclusive, kOmitEmpty},
                                  {"arguments", &Q::arguments},
                                  {"node", &Q::node, kOmitEmpty},
                                  {"state", &Q::state, kOmitEmpty},
                                  {"leader", &Q::leader, kOmitEmpty},
                                  {"members", &Q::members, kOmitEmpty},
                                  {"online", &Q::online, kOmitEmpty},
                                  {"memory", &Q::memory, kOmitEmpty},
                                  {"consumers", &Q::consumers, kOmitEmpty},
                                  {"consumer_details", &Q::consumer_details, kOmitEmpty},
                                  {"consumer_utilisation", &Q::consumer_utilisation, kOmitEmpty},
                                  {"exclusive_consumer_tag", &Q::exclusive_consumer_tag, kOmitEmpty},
                                  {"garbage_collection", &Q::garbage_collection, kOmitEmpty},
                                  {"policy", &Q::policy, kOmitEmpty},
                                  {"message_bytes", &Q::message_bytes, kOmitEmpty},
                                  {"message_bytes_persistent", &Q::message_bytes_persistent, kOmitEmpty},
                                  {"message_bytes_ram", &Q::message_bytes_ram, kOmitEmpty},
                                  {"message_bytes_ready", &Q::message_bytes_ready, kOmitEmpty},
                                  {"message_bytes_unacknowledged", &Q::message_bytes_unacknowledged, kOmitEmpty},
                                  {"messages", &Q::messages, kOmitEmpty},
                                  {"messages_details", &Q::messages_details, kOmitEmpty},
                                  {"messages_persistent", &Q::messages_persistent, kOmitEmpty},
                                  {"messages_ram", &Q::messages_ram, kOmitEmpty},
                                  {"messages_ready", &Q::messages_ready, kOmitEmpty},
                                  {"messages_ready_details", &Q::messages_ready_details, kOmitEmpty},
                                  {"messages_unacknowledged", &Q::messages_unacknowledged, kOmitEmpty},
                                  {"messages_unacknowledged_details", &Q::messages_unacknowledged_details, kOmitEmpty},
                                  {"message_stats", &Q::message_stats, kOmitEmpty},
                                  {"owner_pid_details", &Q::owner_pid_details, kOmitEmpty},
                                  {"backing_queue_status", &Q::backing_queue_status, kOmitEmpty},
                                  {"active_consumers", &Q::active_consumers, kOmitEmpty}});
  return kFields;
}

}  // namespace server::api::queue

namespace base::json {

using server::api::queue::AutoDelete;
using server::api::queue::ConsumerChannel;
using server::api::queue::Port;

// Accepts true, false and the string "undefined", which counts as false. Anything else, null
// included, is an error, and then v keeps its old value.
Result<void> Codec<AutoDelete>::Read(Reader& r, AutoDelete& v, DecodeState&) {
  Node::Kind k;
  // Peek looks at the kind of the next value without consuming it, so the matching read below
  // still starts at the value's beginning.
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kBool) {
    if (!r.ReadBool(v.value)) return Reader::SyntaxError();
    return {};
  }
  std::string_view literal;
  // Skip consumes the value and hands back its raw text, quotes included, which is why the
  // comparison below contains the quotes. Malformed text fails here as a syntax error, before it
  // could be reported as an unknown value.
  if (!r.Skip(&literal)) return Reader::SyntaxError();
  if (literal == "\"undefined\"") {  // as written: an escaped form is refused
    v.value = false;
    return {};
  }
  return Fail("Unknown value of auto_delete");
}

// Accepts a port as a number or as a string holding one: 5672 and "5672" both give 5672. The
// string "undefined" gives 0.
Result<void> Codec<Port>::Read(Reader& r, Port& v, DecodeState&) {
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  std::string text;
  // Null is consumed but changes nothing: v keeps whatever it held before.
  if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    return {};
  }
  if (k == Node::Kind::kString) {
    if (!r.ReadString(text)) return Reader::SyntaxError();
    // Must come before the number parser, which would refuse the word.
    if (text == "undefined") {
      v.value = 0;
      return {};
    }
  } else if (k == Node::Kind::kNumber) {
    std::string_view literal;
    if (!r.ReadNumber(literal)) return Reader::SyntaxError();
    // The literal is kept as text so both forms share one parser. A number that is not a plain
    // integer, such as 1.5 or 1e3, is therefore refused below instead of being rounded.
    text = literal;
  } else {
    // Booleans, arrays and objects end up here, and the message names the kind that was found.
    return Fail("json: cannot unmarshal " + std::string(detail::KindWord(k)) + " into a port");
  }
  // Base 10 and the range of a signed 32-bit integer, not the range of port numbers: 70000 is
  // read, 2147483648 is refused. An empty string is refused too. v is assigned only after the
  // parse succeeded, so an error leaves it unchanged.
  auto p = base::ParseInt(text, 10, 32);
  if (!p) return Fail(p.error());
  v.value = *p;
  return {};
}

// Reads channel details that are normally an object but may also be an empty array, which stands
// for no details. An array with elements is a type error.
Result<void> Codec<ConsumerChannel>::Read(Reader& r, ConsumerChannel& v, DecodeState& s) {
  using Details = server::api::queue::ChannelDetails;
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  // Everything that is not an array goes to the ordinary record reader, so objects, null and wrong
  // kinds follow its usual rules.
  if (k != Node::Kind::kArray) return Codec<Details>::Read(r, v.value, s);
  std::string_view span;
  if (!r.Skip(&span)) return Reader::SyntaxError();
  // The span includes both brackets, and the search starts at 1 to pass the opening one. The array
  // is empty exactly when the first character that is not white space is the last of the span. For
  // "[ ]" that is index 2 of size 3, a match; for "[1]" it is index 1, so there is an element.
  if (span.find_first_not_of(" \t\r\n", 1) == span.size() - 1) {  // []
    // Clears details left from an earlier read, so an empty array does not keep old ones.
    v.value = {};
  } else {
    // The mismatch is recorded in the decode state while this function itself returns success.
    // Skip has already moved the reader past the array, so decoding can continue with the next
    // value; v keeps what it had.
    s.TypeError("array", Codec<Details>::GoType());
  }
  return {};
}

}  // namespace base::json
