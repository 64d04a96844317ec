/*
 * Serves one start time on two routers: the api route reads it, the control route moves or sets
 * it. The handlers share ownership of the value, and its mutex guards it when they run on
 * different threads.
 */
#include "sandbox/env_status.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "base/gotext/gotime.h"

namespace sandbox {
namespace {

class StartTime {
 public:
  StartTime() : at_(Now()) {}
  base::Time Get() {
    std::lock_guard lock(mu_);
    return at_;
  }
  void Restart() {
    std::lock_guard lock(mu_);
    base::Time now = Now();
    // When the clock has not passed the last value, steps 1 ms beyond it: nsec 999500000 becomes
    // 1000500000, which carries into sec and leaves 500000.
    if (now <= at_) {
      now = at_;
      now.nsec += 1000000;
      if (now.nsec >= 1000000000) {
        now.nsec -= 1000000000;
        ++now.sec;
      }
    }
    at_ = now;
  }
  void Set(base::Time t) {
    std::lock_guard lock(mu_);
    at_ = t;
  }

 private:
  static base::Time Now() { return base::Time::FromSystem(std::chrono::system_clock::now()); }
  std::mutex mu_;
  base::Time at_;
};

}  // namespace

void RegisterEnvStatus(Router& api, Router& control) {
  auto started = std::make_shared<StartTime>();
  api.Add("GET", "/p/server/env/status", [started](const HttpRequest&, const PathParams&) {
    return HttpReply::Json(200, {{"startedAt", base::FormatRFC3339Nano(started->Get())}});
  });
  control.Add("POST", "/_sandbox/restart", [started](const HttpRequest& req, const PathParams&) {
    if (req.body.empty()) {
      started->Restart();
    } else {
      auto body = ParseJsonBody(req);
      // The order matters, as each test relies on the ones before it.
      if (!body || !body->is_object() || !body->contains("startedAt") || !(*body)["startedAt"].is_string()) {
        return HttpReply::Message(400, "want {\"startedAt\": \"<RFC 3339 time>\"}");
      }
      auto t = base::ParseRFC3339((*body)["startedAt"].get<std::string>());
      // Returns before Set, so a time that does not parse leaves the old one.
      if (!t) return HttpReply::Message(400, t.error().Text());
      started->Set(*t);
    }
    return HttpReply::Json(200, {{"startedAt", base::FormatRFC3339Nano(started->Get())}});
  });
}

}  // namespace sandbox
