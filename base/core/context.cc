#include "base/core/context.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace base {

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Error> err;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::vector<std::weak_ptr<State>> children;
  std::shared_ptr<State> parent;  // keeps the chain alive while we live

  void CancelWith(const Error& e) {
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = e;
      kids.swap(children);
    }
    cv.notify_all();
    for (auto& w : kids) {
      if (auto k = w.lock()) k->CancelWith(e);
    }
  }

  // Lazily applies an expired deadline, then returns the error if any.
  std::optional<Error> Check() {
    bool expire = false;
    {
      std::lock_guard lock(mu);
      if (err) return err;
      expire = deadline && std::chrono::steady_clock::now() >= *deadline;
    }
    if (expire) CancelWith(kErrDeadlineExceeded);
    std::lock_guard lock(mu);
    return err;
  }
};

Context Context::Background() {
  // Never destroyed: the signal watcher may still use it while the process
  // runs its exit handlers.
  static const auto* root = new std::shared_ptr<State>(std::make_shared<State>());
  return Context(*root);
}

Context Context::WithCancel(const Context& parent) {
  auto s = std::make_shared<State>();
  s->parent = parent.state_;
  {
    std::lock_guard lock(parent.state_->mu);
    s->deadline = parent.state_->deadline;
    if (parent.state_->err) {
      s->err = parent.state_->err;
    } else {
      // Children that are gone leave their places, so a long-lived parent
      // does not grow with every request made under it.
      std::erase_if(parent.state_->children, [](const std::weak_ptr<State>& w) { return w.expired(); });
      parent.state_->children.push_back(s);
    }
  }
  return Context(s);
}

Context Context::WithTimeout(const Context& parent, std::chrono::nanoseconds timeout) {
  Context c = WithCancel(parent);
  auto d = std::chrono::steady_clock::now() + timeout;
  std::lock_guard lock(c.state_->mu);
  if (!c.state_->deadline || d < *c.state_->deadline) c.state_->deadline = d;
  return c;
}

void Context::Cancel() const { state_->CancelWith(kErrCanceled); }

bool Context::Done() const { return state_->Check().has_value(); }

Result<void> Context::Err() const {
  if (auto e = state_->Check()) return Fail(*e);
  return {};
}

Result<void> Context::Sleep(std::chrono::nanoseconds d) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
  std::unique_lock lock(state_->mu);
  while (!state_->err) {
    auto wake = until;
    bool by_deadline = false;
    if (state_->deadline && *state_->deadline < wake) {
      wake = *state_->deadline;
      by_deadline = true;
    }
    if (state_->cv.wait_until(lock, wake) == std::cv_status::timeout || std::chrono::steady_clock::now() >= wake) {
      if (!by_deadline) return {};
      lock.unlock();
      state_->CancelWith(kErrDeadlineExceeded);
      lock.lock();
    }
  }
  return Fail(*state_->err);
}

Result<void> Context::SleepUntil(std::chrono::system_clock::time_point deadline) const {
  auto left = deadline - std::chrono::system_clock::now();
  if (left <= std::chrono::nanoseconds::zero()) return Err();
  return Sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
}

namespace {

struct SignalState {
  Context ctx = Context::WithCancel(Context::Background());
  std::atomic<bool> armed{false};
  std::mutex mu;
  // The parent of the contexts handed out by SignalContextFromNow since the
  // last signal; each signal cancels it and puts a fresh one in its place.
  Context from_now = Context::WithCancel(Context::Background());
  std::chrono::nanoseconds grace{0};
  bool grace_started = false;
};

// Never destroyed: the watcher thread is detached and may be handling a
// signal while the main thread returns from main and runs the exit handlers.
SignalState& Signals() {
  static SignalState* s = new SignalState;
  return *s;
}

// Ends the process the way `sig` does when nobody catches it.
void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
}

}  // namespace

void InstallSignalWatcher() {
  static const bool kInstalled = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Blocked here, inherited by every thread started later, and taken only
    // by the watcher below.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    SignalState& s = Signals();
    std::thread([&s, set] {
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (s.armed.load()) {
          s.ctx.Cancel();
          Context ended = Context::Background();
          std::chrono::nanoseconds grace{0};
          {
            std::lock_guard lock(s.mu);
            ended = s.from_now;
            s.from_now = Context::WithCancel(Context::Background());
            if (!s.grace_started && s.grace > std::chrono::nanoseconds::zero()) {
              s.grace_started = true;
              grace = s.grace;
            }
          }
          ended.Cancel();
          if (grace > std::chrono::nanoseconds::zero()) {
            std::thread([grace, sig] {
              std::this_thread::sleep_for(grace);
              EndBySignal(sig);
            }).detach();
          }
          continue;
        }
        // Not caught yet: end the process the way the signal would.
        EndBySignal(sig);
      }
    }).detach();
    return true;
  }();
  (void)kInstalled;
}

Context SignalContext() {
  InstallSignalWatcher();
  Signals().armed.store(true);
  return Signals().ctx;
}

Context SignalContextFromNow() {
  SignalState& s = Signals();
  std::lock_guard lock(s.mu);
  return Context::WithCancel(s.from_now);
}

void SetSignalGrace(std::chrono::nanoseconds grace) {
  SignalState& s = Signals();
  std::lock_guard lock(s.mu);
  s.grace = grace;
}

namespace {

// What IgnoreBrokenPipes found: 0 not called yet, 1 SIGPIPE was left to its
// default action, 2 it was ignored already.
std::atomic<int> inherited_sigpipe{0};

}  // namespace

void IgnoreBrokenPipes() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before = {};
  if (sigaction(SIGPIPE, &ignore, &before) != 0) return;
  int expected = 0;
  inherited_sigpipe.compare_exchange_strong(expected, before.sa_handler == SIG_IGN ? 2 : 1);
}

void EndIfBrokenStandardPipe(int err) {
  if (err == EPIPE && inherited_sigpipe.load() == 1) EndBySignal(SIGPIPE);
}

}  // namespace base
