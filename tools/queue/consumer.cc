/*
 * Consumes messages from a queue over a Session and logs them with passwords masked. Subscribe
 * registers a consumer, then polls for deliveries; a body is decoded, masked by MaskPasswords,
 * printed by FormatValue and then acknowledged. When something other than a delivery arrives,
 * EndOfStream reads it and decides whether the stream goes on.
 */
#include "tools/queue/consumer.h"

#include <amqp.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>

#include "base/gotext/strconv.h"
#include "base/json/tree.h"
#include "base/log/log.h"

namespace tools::queue {

namespace {

// How long one wait for a delivery lasts before the context is looked at
// again.
constexpr std::chrono::milliseconds kPoll(500);

// The process id tells processes on one host apart, and the atomic counter tells calls within one
// process apart.
std::string ConsumerTag() {
  static std::atomic<uint64_t> next{0};
  return "ctag-wharfie-" + std::to_string(getpid()) + "-" + std::to_string(++next);
}

void Append(std::string& out, const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      out += "<nil>";
      return;
    case nlohmann::json::value_t::object: {
      out += "map[";
      bool first = true;
      for (const auto& [k, x] : v.items()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        Append(out, x);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& x : v) {
        if (!first) out += ' ';
        first = false;
        Append(out, x);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      out += v.get_ref<const std::string&>();
      return;
    case nlohmann::json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    default:
      // Numbers are printed as doubles, so the integer 1000000 comes out as 1e+06.
      out += base::FormatFloat(v.get<double>(), 'g');
      return;
  }
}

// Reads the frame that interrupted the deliveries. Returns the reason the
// delivery stream ended, or nothing when it goes on.
std::optional<std::string> EndOfStream(Session& s) {
  // The waiting frame has to be read here, or the next amqp_consume_message would stop at it
  // again.
  amqp_frame_t frame;
  if (int rc = amqp_simple_wait_frame(s.conn(), &frame); rc != AMQP_STATUS_OK) {
    s.ConnectionClosed();
    return std::string(amqp_error_string2(rc));
  }
  if (frame.frame_type != AMQP_FRAME_METHOD) return std::nullopt;
  switch (frame.payload.method.id) {
    case AMQP_CHANNEL_CLOSE_METHOD:
    case AMQP_CONNECTION_CLOSE_METHOD:
      return HandleClose(s, frame.payload.method);
    case AMQP_BASIC_CANCEL_METHOD:
      return std::string("the broker cancelled the consumer");
    default:
      return std::nullopt;
  }
}

// The log form of a secret.
const char kMasked[] = "***";

void MaskTree(nlohmann::json& v) {
  static const std::string kPasswordFolded = base::json::FoldName("password");
  if (v.is_array()) {
    for (auto& x : v) MaskTree(x);
    return;
  }
  if (!v.is_object()) return;
  for (auto& [k, x] : v.items()) {
    // Member names match without regard to case, as the job message's
    // decoder matches them.
    if (base::json::FoldName(k) == kPasswordFolded) {
      // The value is replaced whatever its type, so an object under "Password" becomes "***" as a
      // whole.
      x = kMasked;
    } else {
      MaskTree(x);
    }
  }
}

}  // namespace

void MaskPasswords(base::json::Any& v) {
  if (!v.IsNull()) MaskTree(base::json::MutableTree(v));
}

std::string FormatValue(const base::json::Any& v) {
  std::string out;
  Append(out, base::json::TreeOf(v));
  return out;
}

base::Result<void> Consumer::Subscribe(const base::Context& ctx, std::string_view queue) {
  if (!session_) return base::Fail("failed to consume: no session");
  Session& s = *session_;
  const std::string tag = ConsumerTag();
  // The second flag, no_ack, is 0, so the broker keeps a delivery until it is acknowledged.
  amqp_basic_consume(s.conn(), kChannel, amqp_bytes_t{queue.size(), const_cast<char*>(queue.data())},
                     amqp_cstring_bytes(tag.c_str()), 0, 0, 0, amqp_empty_table);
  if (auto r = CheckReply(s, amqp_get_rpc_reply(s.conn())); !r) {
    return base::Fail(base::Wrap("failed to consume", r.error()));
  }

  while (!ctx.Done()) {
    amqp_maybe_release_buffers(s.conn());
    amqp_envelope_t envelope;
    // 500 ms becomes 500000 in tv_usec, which must stay below 1000000, so kPoll has to be under a
    // second.
    timeval poll{0, static_cast<suseconds_t>(std::chrono::microseconds(kPoll).count())};
    amqp_rpc_reply_t got = amqp_consume_message(s.conn(), &envelope, &poll, 0);
    // No delivery within the poll is normal; the loop goes back to look at ctx.
    if (got.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && got.library_error == AMQP_STATUS_TIMEOUT) continue;
    if (got.reply_type != AMQP_RESPONSE_NORMAL) {
      std::optional<std::string> end;
      if (got.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && got.library_error == AMQP_STATUS_UNEXPECTED_STATE) {
        end = EndOfStream(s);
      } else {
        if (got.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION) s.ConnectionClosed();
        end = ReplyText(got);
      }
      if (!end) continue;
      return base::Fail(base::Wrap("the delivery stream ended", base::Error(*end)));
    }

    // The body and the tag are copied out because destroying the envelope frees its memory.
    const std::string body(static_cast<const char*>(envelope.message.body.bytes), envelope.message.body.len);
    const uint64_t tag_no = envelope.delivery_tag;
    amqp_destroy_envelope(&envelope);
    std::map<std::string, base::json::Any> msg;
    // The target is a map, so valid JSON that is no object, such as [1], fails here as well.
    if (auto r = base::json::Unmarshal(body, msg); !r) {
      base::log::Error("failed to unmarshal", {{"err", r.error()}, {"body", body}});
      continue;
    }
    base::json::Any object(std::move(msg));
    MaskPasswords(object);
    base::log::Info("received a message", {{"msg", FormatValue(object)}});
    // The last argument, multiple, is 0, so this tag alone is acknowledged; with 1, earlier
    // deliveries that failed to decode would be acknowledged too. The result tells only whether
    // the frame was sent.
    if (int rc = amqp_basic_ack(s.conn(), kChannel, tag_no, 0); rc != AMQP_STATUS_OK) {
      s.ConnectionClosed();
      return base::Fail(base::Wrap("the delivery stream ended", base::Error(amqp_error_string2(rc))));
    }
  }
  // A finished ctx is a normal end, not an error.
  return {};
}

}  // namespace tools::queue
