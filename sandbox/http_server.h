// The HTTP(S) front end of the sandbox. Every request, whatever its method,
// reaches the handler with its body read: clients of this server send JSON
// bodies on GET and DELETE too, and multipart uploads of any size are counted
// part by part instead of being held in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/core/error.h"
#include "sandbox/http_message.h"

struct MHD_Daemon;

namespace sandbox {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // PEM texts; TLS is on when both are set.
  std::string tls_cert_pem;
  std::string tls_key_pem;
};

class HttpServer {
 public:
  // Called on the connection's own thread; may block (delayed answers).
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // Called on the connection's thread each time a piece of a request's body
  // arrived and was counted (body_size); no more of the body is read until
  // it returns.
  using BodyHook = std::function<void(const HttpRequest&)>;

  // Binds and starts serving on background threads.
  static base::Result<std::unique_ptr<HttpServer>> Start(const ServerOptions& options, Handler handler,
                                                         BodyHook on_body = nullptr);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // Stops accepting and closes every connection; waits for the handlers.
  void Stop();

 private:
  HttpServer() = default;
  struct Glue;

  Handler handler_;
  BodyHook on_body_;
  std::string cert_;
  std::string key_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace sandbox
