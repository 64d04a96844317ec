// The stand-in morva server: the REST paths the clients use, over in-memory
// state, plus the /_sandbox/ control paths (loopback callers only).
//
// Each request goes: control paths, else record it, then the fault script,
// then the credential check of /p/ paths, then the REST route.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "sandbox/config.h"
#include "sandbox/http_server.h"
#include "sandbox/router.h"
#include "sandbox/state.h"

namespace sandbox {

class Sandbox {
 public:
  static base::Result<std::unique_ptr<Sandbox>> Start(Config config);
  ~Sandbox();

  int Port() const { return http_->Port(); }
  // Ends delayed answers early and closes every connection.
  void Stop();

  // The whole request path, without the network (for tests and the server).
  HttpReply Handle(const HttpRequest& req);

 private:
  explicit Sandbox(Config config);
  // Waits up to `ms`; false when the sandbox is stopping.
  bool Delay(int ms);

  State state_;
  Router api_;
  Router control_;
  std::mutex mu_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::unique_ptr<HttpServer> http_;
};

// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopback(const std::string& ip);

}  // namespace sandbox
