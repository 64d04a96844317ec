// The HTTP client of all programs, on libcurl: pooled connections, TLS,
// HTTP/2 when offered, gzip answers decoded, proxies from the environment
// with Go's rules, redirects followed with Go's rules, prompt cancellation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/core/chrono.h"
#include "base/core/error.h"
#include "base/gotext/duration.h"
#include "base/http/error.h"
#include "base/http/message.h"
#include "base/http/proxy.h"

namespace base::http {

struct Options {
  Duration connect_timeout = std::chrono::seconds(30);  // TCP connect and TLS handshake
  Duration keep_alive = std::chrono::seconds(30);
  int max_idle_conns = 100;
  int max_idle_conns_per_host = 0;  // 0: the number of processors plus one
  Duration idle_conn_timeout = std::chrono::seconds(90);
  Duration expect_continue_timeout = std::chrono::seconds(1);
  bool http2 = true;  // over TLS, when the server offers it
  bool insecure_skip_verify = false;
  // PEM files of a client certificate and its key. Empty: not used.
  std::string cert_file;
  std::string key_file;
  int max_redirects = 10;
  // Connect to this unix socket instead of the URL's host (Docker Engine).
  std::string unix_socket;
  // Absent: read once from the environment when the client is made.
  std::optional<ProxyConfig> proxy;
  // A limit on each Do, redirects and reading the answer included (Go's
  // Client.Timeout); zero for none.
  Duration timeout{};
  // The most bytes an answer's body may hold, counted after content decoding:
  // a longer answer ends with body_error "answer larger than N bytes" and
  // the bytes up to the limit, so no answer can exhaust memory. Zero or
  // less: no limit. Not applied to a Request::on_body sink. The default
  // leaves room for listings many times the size of the largest the
  // server sends (tens of megabytes).
  int64_t max_answer_size = int64_t{1} << 30;
  // PEM file of the trusted certification authorities in place of the
  // system's bundle. Absent: SSL_CERT_FILE when it is set, as Go reads it.
  std::optional<std::string> ca_file;
};

class Client {
 public:
  explicit Client(Options options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends req, following redirects, and reads the whole answer. Any status
  // is an answer; an error means no usable answer and carries a
  // TransportError payload. An answer whose body ended early is such an
  // error (kAnswer) unless req asks for partial bodies. A cancelled req.ctx ends the call at once with
  // the context's error in the chain; so does the client's own timeout
  // (ErrDeadlineExceeded, with Go's "Client.Timeout exceeded" text). Safe to call from several threads.
  Result<Response> Do(const Request& req) const;

  // Closes the pooled connections that no request is using.
  void CloseIdleConnections() const;

 private:
  // Do without the client's timeout; `caller` is the context the caller
  // gave when req.ctx is the one that carries that timeout.
  Result<Response> Send(const Request& req, const Context* caller) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace base::http
