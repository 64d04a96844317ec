// The server's own operations: schedules, tasks, the database counts, the
// environment status and the login sessions.
#pragma once

#include <chrono>
#include <mutex>

#include "sandbox/router.h"

namespace sandbox {

struct State;

// When the API server (started); "restart" moves it to now.
class ServerClock {
 public:
  ServerClock() : started_(std::chrono::system_clock::now()) {}
  std::chrono::system_clock::time_point StartedAt() const {
    std::lock_guard lock(mu_);
    return started_;
  }
  void Restart() {
    std::lock_guard lock(mu_);
    // Strictly later than before, even within one clock tick.
    started_ = std::max(std::chrono::system_clock::now(), started_ + std::chrono::microseconds(1));
  }
  void Set(std::chrono::system_clock::time_point at) {
    std::lock_guard lock(mu_);
    started_ = at;
  }

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point started_;
};

// /p/schedules, /p/schedule[/{id}], /p/schedule/refresh, /p/schedule/csv[/{id}].
void RegisterSchedules(Router& api, State& state);
// /p/server/tasks, /p/server/task[/{id}[/cancel]]; control POST /_sandbox/tasks
// stores the task records of its body (a list) as they are.
void RegisterTasks(Router& api, Router& control, State& state);
// /p/server/db/collections/count, /p/server/db/collection/{name}/count,
// /p/server/env/status, /p/server/system/restart, /p/server/login/sessions;
// control POST /_sandbox/restart.
void RegisterServerState(Router& api, Router& control, State& state);

}  // namespace sandbox
