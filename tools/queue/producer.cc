#include "tools/queue/producer.h"

#include "server/core/job/job.h"

namespace tools::queue {

namespace {

amqp_bytes_t View(std::string_view s) { return amqp_bytes_t{s.size(), const_cast<char*>(s.data())}; }

const base::Error kNoConfirmation("failed to publish a message, or cannot get ok/ack response");

// Waits for the next publisher confirmation on the session's channel.
base::Result<void> AwaitConfirmation(Session& session) {
  for (;;) {
    amqp_frame_t frame;
    if (amqp_simple_wait_frame(session.conn(), &frame) != AMQP_STATUS_OK) {
      session.ConnectionClosed();
      return base::Fail(kNoConfirmation);
    }
    if (frame.frame_type != AMQP_FRAME_METHOD) continue;  // a returned message's header or body
    switch (frame.payload.method.id) {
      case AMQP_BASIC_ACK_METHOD:
        return {};
      case AMQP_BASIC_NACK_METHOD:
        return base::Fail(kNoConfirmation);
      case AMQP_CHANNEL_CLOSE_METHOD:
      case AMQP_CONNECTION_CLOSE_METHOD:
        HandleClose(session, frame.payload.method);
        return base::Fail(kNoConfirmation);
      default:
        continue;
    }
  }
}

}  // namespace

base::Result<void> Producer::Publish(const base::Context& ctx, std::string_view exchange, std::string_view queue,
                                     std::string_view operation_type, std::string_view job_id,
                                     std::string_view password) {
  if (!session_) return base::Fail("failed to confirm channel: no session");
  Session& s = *session_;
  amqp_confirm_select(s.conn(), kChannel);
  if (auto r = CheckReply(s, amqp_get_rpc_reply(s.conn())); !r) {
    return base::Fail(base::Wrap("failed to confirm channel", r.error()));
  }

  server::core::job::Message m;
  m.JobID = std::string(job_id);
  m.DestinationID = std::string(queue);
  m.Notification.type = std::string(operation_type);
  m.Notification.password = std::string(password);
  const std::string body = base::json::Marshal(m, true);

  if (auto done = ctx.Err(); !done) return base::Fail(base::Wrap("failed to publish", done.error()));
  amqp_basic_properties_t props{};
  props._flags = AMQP_BASIC_CONTENT_TYPE_FLAG | AMQP_BASIC_DELIVERY_MODE_FLAG;
  props.content_type = amqp_cstring_bytes("text/plain");
  props.delivery_mode = AMQP_DELIVERY_PERSISTENT;
  if (int rc = amqp_basic_publish(s.conn(), kChannel, View(exchange), View(queue), 0, 0, &props, View(body));
      rc != AMQP_STATUS_OK) {
    return base::Fail(base::Wrap("failed to publish", base::Error(amqp_error_string2(rc))));
  }
  return AwaitConfirmation(s);
}

}  // namespace tools::queue
