/*
 * Joins two routers, the shared state and the HTTP server, and takes a request from arrival to
 * reply. The constructor fills both routers before the server starts and nothing here adds routes
 * later, so connection threads can read them without a lock. The mutex guards just the stopping
 * flag, which Delay waits on and Stop sets.
 */
#include "sandbox/sandbox.h"

#include <cstdio>

#include "sandbox/auth.h"
#include "sandbox/control.h"
#include "sandbox/csv.h"
#include "sandbox/directory.h"
#include "sandbox/history.h"
#include "sandbox/operations.h"
#include "sandbox/settings.h"
#include "sandbox/status.h"

namespace sandbox {

bool IsLoopback(const std::string& ip) {
  return ip.starts_with("127.") || ip == "::1" || ip.starts_with("::ffff:127.");
}

Sandbox::Sandbox(Config config) : state_(std::move(config)) {
  RegisterStatus(api_, state_);
  RegisterAuth(api_, state_);
  RegisterHistory(api_, state_);
  RegisterCSV(api_, control_, state_);
  RegisterSchedules(api_, state_);
  RegisterTasks(api_, control_, state_);
  RegisterServerState(api_, control_, state_);
  RegisterDirectory(api_, state_);
  RegisterControl(control_, state_);
  RegisterSettings(api_, control_);
}

base::Result<std::unique_ptr<Sandbox>> Sandbox::Start(Config config) {
  // Copied out first, because config is moved into the sandbox on the next line.
  ServerOptions options = config.server;
  std::unique_ptr<Sandbox> sb(new Sandbox(std::move(config)));
  Sandbox* s = sb.get();
  auto http = HttpServer::Start(
      options, [s](const HttpRequest& req) { return s->Handle(req); },
      [s](const HttpRequest& req) { s->state_.hold.OnBody(req.path, req.body_size); });
  if (!http) return std::unexpected(http.error());
  // Requests may arrive before this assignment; Handle must therefore not use http_.
  sb->http_ = *std::move(http);
  return sb;
}

Sandbox::~Sandbox() { Stop(); }

void Sandbox::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  state_.hold.Release();
  // http_ is null when the server failed to start and the destructor runs this.
  if (http_) http_->Stop();
}

bool Sandbox::Delay(int ms) {
  std::unique_lock lock(mu_);
  // wait_for returns the predicate's value, so the result is true when the full time passed and
  // false when stopping cut it short.
  return !stopping_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

HttpReply Sandbox::Handle(const HttpRequest& req) {
  if (req.path.starts_with("/_sandbox/")) {
    if (!IsLoopback(req.remote_ip)) return HttpReply::Message(403, "control is for loopback only");
    return control_.Dispatch(req);
  }
  state_.requests.Record(req);

  HttpReply reply;
  bool answered = false;
  auto fault = state_.faults.Take(req.method, req.path);
  if (fault) {
    if (fault->delay_ms > 0 && !Delay(fault->delay_ms)) {
      reply.drop = true;
      answered = true;
    } else if (fault->status != 0 || fault->drop) {
      reply = fault->Reply();
      answered = true;
    }
  }
  if (!answered) {
    // Knows ignores the method: an unknown path gets 404 without credentials, while a known path
    // with the wrong method gets 401 before 405.
    if (req.path.starts_with("/p/") && state_.config.auth == AuthMode::kRequired && api_.Knows(req.path) &&
        !Authenticated(state_, req)) {
      reply = HttpReply::Message(401, "invalid or expired jwt");
    } else {
      reply = api_.Dispatch(req);
    }
    if (fault && fault->cut_after) reply.cut_after = fault->cut_after;
  }
  // Paths only: bodies and headers may carry credentials.
  if (reply.drop) {
    std::fprintf(stderr, "%s %s dropped\n", req.method.c_str(), req.path.c_str());
  } else {
    std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), reply.status);
  }
  return reply;
}

}  // namespace sandbox
