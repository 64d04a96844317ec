/*
 * Opens and closes a broker connection with one channel, and turns the broker's replies into error
 * texts. NewSession dials, logs in and opens kChannel, setting a flag as each stage succeeds;
 * Close reads those flags to undo the stages in reverse order. CheckReply and HandleClose answer a
 * close sent by the broker and report it to the session, so that its state follows the connection.
 * Release frees the connection in the end, whichever path led there.
 */
#include "tools/queue/session.h"

#include <amqp.h>

#include <amqp_tcp_socket.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/gotext/strconv.h"

namespace tools::queue {

namespace {

std::string Bytes(amqp_bytes_t b) { return std::string(static_cast<const char*>(b.bytes), b.len); }

std::string Exception(uint16_t code, amqp_bytes_t reason) {
  return "Exception (" + std::to_string(code) + ") Reason: " + base::Quote(Bytes(reason));
}

// The close that the broker sent, answered with close-ok.
std::string ServerClose(Session& session, const amqp_method_t& method) {
  // A channel close leaves the connection standing, so only the channel is reported closed.
  if (method.id == AMQP_CHANNEL_CLOSE_METHOD) {
    const auto* m = static_cast<const amqp_channel_close_t*>(method.decoded);
    amqp_channel_close_ok_t ok{};
    amqp_send_method(session.conn(), kChannel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
    session.ChannelClosed();
    return Exception(m->reply_code, m->reply_text);
  }
  if (method.id == AMQP_CONNECTION_CLOSE_METHOD) {
    const auto* m = static_cast<const amqp_connection_close_t*>(method.decoded);
    amqp_connection_close_ok_t ok{};
    // Methods about the connection itself travel on channel 0, not on kChannel.
    amqp_send_method(session.conn(), 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
    session.ConnectionClosed();
    return Exception(m->reply_code, m->reply_text);
  }
  // Empty text tells CheckReply that the method was not a close, and it falls back to ReplyText.
  return "";
}

}  // namespace

// Only puts the reply into words: unlike CheckReply, it sends nothing and leaves the session
// alone.
std::string ReplyText(const amqp_rpc_reply_t& reply) {
  switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
      return "";
    case AMQP_RESPONSE_NONE:
      return "missing RPC reply type";
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
      return amqp_error_string2(reply.library_error);
    case AMQP_RESPONSE_SERVER_EXCEPTION:
      if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
        const auto* m = static_cast<const amqp_channel_close_t*>(reply.reply.decoded);
        return Exception(m->reply_code, m->reply_text);
      }
      if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
        const auto* m = static_cast<const amqp_connection_close_t*>(reply.reply.decoded);
        return Exception(m->reply_code, m->reply_text);
      }
      return "unexpected server method " + std::to_string(reply.reply.id);
  }
  return "unknown reply";
}

std::string HandleClose(Session& session, const amqp_method_t& method) { return ServerClose(session, method); }

base::Result<void> CheckReply(Session& session, const amqp_rpc_reply_t& reply) {
  if (reply.reply_type == AMQP_RESPONSE_NORMAL) return {};
  if (reply.reply_type == AMQP_RESPONSE_SERVER_EXCEPTION) {
    std::string text = ServerClose(session, reply.reply);
    if (!text.empty()) return base::Fail(text);
  }
  // These statuses mean that the socket is gone. After others, such as a timeout, the caller
  // decides what becomes of the session.
  if (reply.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION &&
      (reply.library_error == AMQP_STATUS_CONNECTION_CLOSED || reply.library_error == AMQP_STATUS_SOCKET_ERROR ||
       reply.library_error == AMQP_STATUS_SOCKET_CLOSED)) {
    session.ConnectionClosed();
  }
  return base::Fail(ReplyText(reply));
}

Session::~Session() { Release(); }

// The source is left with a null conn_, so its destructor frees nothing and the connection keeps a
// single owner.
Session::Session(Session&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)),
      conn_open_(std::exchange(other.conn_open_, false)),
      channel_open_(std::exchange(other.channel_open_, false)),
      publish_timeout_(other.publish_timeout_) {}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    // Frees the connection held so far, whose pointer the next line overwrites.
    Release();
    conn_ = std::exchange(other.conn_, nullptr);
    conn_open_ = std::exchange(other.conn_open_, false);
    channel_open_ = std::exchange(other.channel_open_, false);
    publish_timeout_ = other.publish_timeout_;
  }
  return *this;
}

// Frees the connection without a closing handshake, which is left to Close. A repeated call finds
// conn_ null and frees nothing.
void Session::Release() {
  if (conn_ != nullptr) amqp_destroy_connection(conn_);
  conn_ = nullptr;
  conn_open_ = false;
  channel_open_ = false;
}

base::Result<void> Session::Close() {
  if (conn_ == nullptr) return {};
  if (channel_open_) {
    auto r = CheckReply(*this, amqp_channel_close(conn_, kChannel, AMQP_REPLY_SUCCESS));
    // Cleared before the error return, so a second Close skips the channel and goes on to the
    // connection.
    channel_open_ = false;
    if (!r) return base::Fail(base::Wrap("failed to close channel", r.error()));
  }
  if (conn_open_) {
    auto r = CheckReply(*this, amqp_connection_close(conn_, AMQP_REPLY_SUCCESS));
    conn_open_ = false;
    if (!r) {
      // The connection is freed even when the broker did not confirm the close, so no retry is
      // needed.
      Release();
      return base::Fail(base::Wrap("failed to close connection", r.error()));
    }
  }
  Release();
  return {};
}

base::Result<Session> NewSession(const server::config::MessageQueue& settings) {
  // Only the host and port come from a URL: user and password go to the
  // login as they are, so that no character of theirs needs escaping.
  const std::string url = "amqp://" + settings.rabbitmq.Host + "/";
  const std::string user = settings.rabbitmq.User;
  const std::string password = settings.rabbitmq.Passwd.String();
  // amqp_parse_url writes into the text and leaves info pointing into it, so buf must be writable
  // and outlive the last use of info. A Host of "mq:5673" gives host mq and port 5673; without a
  // port it is 5672.
  std::vector<char> buf(url.begin(), url.end());
  buf.push_back('\0');
  amqp_connection_info info;
  amqp_default_connection_info(&info);
  if (int rc = amqp_parse_url(buf.data(), &info); rc != AMQP_STATUS_OK) {
    return base::Fail(base::Wrap("failed to dial", base::Error(amqp_error_string2(rc))));
  }
  // The path "/" names the default virtual host.
  const char* vhost = (info.vhost == nullptr || info.vhost[0] == '\0') ? "/" : info.vhost;

  // From here on an early return destroys s, and its destructor frees the connection together with
  // the socket.
  Session s;
  s.publish_timeout_ = settings.PublishTimeout;
  s.conn_ = amqp_new_connection();
  if (s.conn_ == nullptr) return base::Fail(base::Wrap("failed to dial", base::Error("out of memory")));
  amqp_socket_t* socket = amqp_tcp_socket_new(s.conn_);
  if (socket == nullptr) return base::Fail(base::Wrap("failed to dial", base::Error("out of memory")));
  if (int rc = amqp_socket_open(socket, info.host, info.port); rc != AMQP_STATUS_OK) {
    return base::Fail(
        base::Wrap("failed to dial", base::Error("dial tcp " + std::string(info.host) + ":" +
                                                 std::to_string(info.port) + ": " + amqp_error_string2(rc))));
  }
  // Channel limit and frame size as the broker offers them; heartbeats at
  // the broker's interval or a minute, whichever is shorter.
  // The broker tells a consumer that it was cancelled (its queue deleted),
  // and a publisher that it stopped reading from the connection (an alarm
  // of memory or disk), only to clients that say they understand it.
  amqp_table_entry_t capability[2];
  // The tables only point at these local arrays, so both arrays must live until the login returns.
  capability[0].key = amqp_cstring_bytes("consumer_cancel_notify");
  capability[1].key = amqp_cstring_bytes("connection.blocked");
  for (auto& c : capability) {
    c.value.kind = AMQP_FIELD_KIND_BOOLEAN;
    c.value.value.boolean = 1;
  }
  amqp_table_entry_t property[1];
  property[0].key = amqp_cstring_bytes("capabilities");
  property[0].value.kind = AMQP_FIELD_KIND_TABLE;
  // The 2 must equal the number of entries in capability.
  property[0].value.value.table = amqp_table_t{2, capability};
  const amqp_table_t properties{1, property};
  amqp_rpc_reply_t login = amqp_login_with_properties(s.conn_, vhost, 0, 131072, 60, &properties,
                                                      AMQP_SASL_METHOD_PLAIN, user.c_str(), password.c_str());
  if (login.reply_type != AMQP_RESPONSE_NORMAL) {
    return base::Fail(base::Wrap("failed to dial", base::Error(ReplyText(login))));
  }
  // Set only after the login, so that Close attempts no closing handshake on a connection that was
  // not established.
  s.conn_open_ = true;

  amqp_channel_open(s.conn_, kChannel);
  // The outcome of amqp_channel_open is read from amqp_get_rpc_reply, which also carries a close
  // sent by the broker instead.
  if (auto r = CheckReply(s, amqp_get_rpc_reply(s.conn_)); !r) {
    return base::Fail(base::Wrap("failed to open channel", r.error()));
  }
  s.channel_open_ = true;
  return s;
}

}  // namespace tools::queue
