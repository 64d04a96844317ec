// wharfie's AMQP 0-9-1 side, on librabbitmq: a session of one connection
// and one channel, used once by a producer or a consumer and then closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "base/core/error.h"
#include "server/config/message_queue.h"

// librabbitmq's types as <amqp.h> declares them; the units that call the
// library include it.
typedef uint16_t amqp_channel_t;
typedef struct amqp_method_t_ amqp_method_t;
typedef struct amqp_rpc_reply_t_ amqp_rpc_reply_t;
typedef struct amqp_connection_state_t_* amqp_connection_state_t;

namespace tools::queue {

// The channel every session opens.
inline constexpr amqp_channel_t kChannel = 1;

class Session {
 public:
  Session() = default;
  ~Session();
  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Closes the channel (reply code 200, waiting for close-ok), then the
  // connection. A channel or connection that is closed already is skipped;
  // a failure to close the channel returns at once.
  base::Result<void> Close();

  amqp_connection_state_t conn() const { return conn_; }
  // What the broker or the library said when it closed the channel or the
  // connection; the session stops using what was closed.
  void ChannelClosed() { channel_open_ = false; }
  void ConnectionClosed() {
    channel_open_ = false;
    conn_open_ = false;
  }
  bool ChannelOpen() const { return channel_open_; }
  // Gives up the connection without the closing handshake, which a broker
  // that stopped reading from it would never answer: Close then only frees
  // it.
  void Abandon() { ConnectionClosed(); }
  // The settings' PublishTimeout: how long a publication may wait for the
  // broker.
  base::Duration PublishTimeout() const { return publish_timeout_; }

 private:
  friend base::Result<Session> NewSession(const server::config::MessageQueue& settings);
  void Release();

  amqp_connection_state_t conn_ = nullptr;
  bool conn_open_ = false;
  bool channel_open_ = false;
  base::Duration publish_timeout_{};
};

// Dials the broker at settings' Host with PLAIN authentication of its user
// and password as they are (locale en_US, no TLS, the default virtual
// host) and opens one channel. "failed to dial: %w", "failed to open channel: %w".
base::Result<Session> NewSession(const server::config::MessageQueue& settings);

// The text of a failed librabbitmq call: a library status, or the broker's
// close as "Exception (%d) Reason: %q".
std::string ReplyText(const amqp_rpc_reply_t& reply);

// Reads the broker's answer to a synchronous method; fails with ReplyText
// and marks what the broker closed on the session.
base::Result<void> CheckReply(Session& session, const amqp_rpc_reply_t& reply);

// Handles the broker's channel.close or connection.close that arrived as
// `method`: answers with close-ok, marks the session and returns the
// "Exception (%d) Reason: %q" text. Empty for any other method.
std::string HandleClose(Session& session, const amqp_method_t& method);

// A producer or consumer: a client holding one session, or none.
class Client {
 public:
  explicit Client(std::unique_ptr<Session> session) : session_(std::move(session)) {}
  // Closes the held session; succeeds when there is none.
  base::Result<void> Close() {
    if (!session_) return {};
    return session_->Close();
  }

 protected:
  std::unique_ptr<Session> session_;
};

// Opens a new session and returns a new T holding it.
// "failed to create session: %w".
template <class T>
requires std::is_base_of_v<Client, T> base::Result<T> NewSessionClient(const server::config::MessageQueue& settings) {
  auto s = NewSession(settings);
  if (!s) return base::Fail(base::Wrap("failed to create session", s.error()));
  return T(std::make_unique<Session>(std::move(*s)));
}

}  // namespace tools::queue
