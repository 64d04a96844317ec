#include "tools/queue/producer.h"

#include <amqp.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/gotext/strconv.h"
#include "server/core/job/job.h"

namespace tools::queue {

namespace {

using Clock = std::chrono::steady_clock;

amqp_bytes_t View(std::string_view s) { return amqp_bytes_t{s.size(), const_cast<char*>(s.data())}; }

// How long one wait for the broker lasts before the context is looked at
// again.
constexpr std::chrono::milliseconds kPoll(100);

const base::Error kNoConfirmation("failed to publish a message, or cannot get ok/ack response");

timeval Timeval(Clock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::max(d, Clock::duration::zero()));
  return timeval{static_cast<time_t>(us.count() / 1000000), static_cast<suseconds_t>(us.count() % 1000000)};
}

// The end of a publication: when its time is up (nothing when it has no
// limit) and the context that may end it earlier.
struct Limit {
  const base::Context& ctx;
  std::optional<Clock::time_point> deadline;
  base::Duration timeout;
};

// The broker's connection.blocked as the error shows it.
std::string Blocked(const std::string& reason) {
  return "the broker blocked the connection (" + base::Quote(reason) + ")";
}

// Waits for the next publisher confirmation on the session's channel until
// the limit. A connection.blocked that the broker sent and did not lift
// yet is named in the error.
base::Result<void> AwaitConfirmation(Session& session, const Limit& limit) {
  std::optional<std::string> blocked;
  for (;;) {
    if (auto done = limit.ctx.Err(); !done) {
      session.Abandon();
      const base::Error& cause = done.error();
      if (!blocked) return base::Fail(base::Wrap(kNoConfirmation.Text(), cause));
      return base::Fail(
          base::Wrap(kNoConfirmation.Text(), base::Error::Wrapping(Blocked(*blocked) + ": " + cause.Text(), cause)));
    }
    Clock::duration slice = kPoll;
    if (limit.deadline) {
      const Clock::duration left = *limit.deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        // A broker that blocks the connection reads nothing more from it.
        session.Abandon();
        const std::string within = "no confirmation within " + base::FormatDuration(limit.timeout);
        return base::Fail(
            base::Wrap(kNoConfirmation.Text(),
                       base::Error(blocked ? Blocked(*blocked) + " and sent " + within : "the broker sent " + within)));
      }
      slice = std::min(slice, left);
    }
    timeval wait = Timeval(slice);
    amqp_frame_t frame;
    const int rc = amqp_simple_wait_frame_noblock(session.conn(), &frame, &wait);
    if (rc == AMQP_STATUS_TIMEOUT) continue;
    if (rc != AMQP_STATUS_OK) {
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
      case AMQP_CONNECTION_BLOCKED_METHOD: {
        const auto* m = static_cast<const amqp_connection_blocked_t*>(frame.payload.method.decoded);
        blocked = std::string(static_cast<const char*>(m->reason.bytes), m->reason.len);
        continue;
      }
      case AMQP_CONNECTION_UNBLOCKED_METHOD:
        blocked.reset();
        continue;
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
  // A limit that is not positive is no limit, and so is one beyond what
  // the clock can count.
  Limit limit{.ctx = ctx, .deadline = std::nullopt, .timeout = s.PublishTimeout()};
  const Clock::time_point start = Clock::now();
  if (limit.timeout > base::Duration::zero() &&
      std::chrono::duration_cast<Clock::duration>(limit.timeout) < Clock::time_point::max() - start) {
    limit.deadline = start + std::chrono::duration_cast<Clock::duration>(limit.timeout);
  }

  // The broker's reply to confirm.select within the limit as well.
  timeval rpc_wait{};
  if (limit.deadline) {
    rpc_wait = Timeval(*limit.deadline - Clock::now());
    amqp_set_rpc_timeout(s.conn(), &rpc_wait);
  }
  amqp_confirm_select(s.conn(), kChannel);
  const amqp_rpc_reply_t selected = amqp_get_rpc_reply(s.conn());
  amqp_set_rpc_timeout(s.conn(), nullptr);
  if (selected.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && selected.library_error == AMQP_STATUS_TIMEOUT) {
    // The library leaves a connection whose call timed out unusable.
    s.Abandon();
  }
  if (auto r = CheckReply(s, selected); !r) {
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
  return AwaitConfirmation(s, limit);
}

}  // namespace tools::queue
