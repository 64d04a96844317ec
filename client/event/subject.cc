/*
 * Delivers events to observers and turns a polled server start time into such events. Notify picks
 * and sorts the receivers, then hands them one by one to notifySafely, which logs what an observer
 * throws so that the next one still runs. watchServerEnvStatus calls Notify on its own thread, so
 * slow observers delay the next poll.
 */
#include "client/event/subject.h"
#include "client/api/server.h"
#include "server/api/value/status.h"

#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <vector>

namespace client::event {

namespace {

// The calling task's stack, one frame per line.
std::string Stack() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  // The result is one malloc'ed block, so a single free releases all the strings; when it is null,
  // each frame prints as "?".
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += symbols != nullptr ? symbols[i] : "?";
    out += '\n';
  }
  free(symbols);
  return out;
}

}  // namespace

void Subject::Subscribe(std::shared_ptr<Observer> observer) {
  std::lock_guard lock(mu_);
  // std::move is only a cast: the pointer is emptied inside the assignment, after ID() has
  // supplied the key.
  observer_[observer->ID()] = std::move(observer);
}

void Subject::Clear() {
  std::lock_guard lock(mu_);
  observer_.clear();
}

size_t Subject::Size() {
  std::lock_guard lock(mu_);
  return observer_.size();
}

void Subject::Notify(Event& event) {
  // Shared copies keep an observer alive if Clear or a replacement drops it during delivery.
  std::vector<std::shared_ptr<Observer>> matched;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, o] : observer_) {
      if (o->Match(event)) matched.push_back(o);
    }
  }
  // Equal priorities keep the map's order, ascending by ID.
  std::stable_sort(matched.begin(), matched.end(),
                   [](const auto& a, const auto& b) { return a->Priority() < b->Priority(); });
  for (const auto& o : matched) notifySafely(event, *o);
}

void Subject::notifySafely(Event& event, Observer& observer) {
  std::string err;
  try {
    observer.OnEvent(client_, event);
    return;
  } catch (const std::exception& e) {
    err = e.what();
  } catch (...) {
    err = "unknown failure";
  }
  base::log::Error("(recover) failed to call observer#OnEvent",
                   {{"id", observer.ID()}, {"err", err}, {"stack", Stack()}});
}

base::Result<void> Subject::watchServerEnvStatus(const base::Context& ctx) {
  auto first = api::GetServerEnvStatus(ctx, *client_);
  if (!first) return base::Fail(base::Wrap("failed to get the status server environment", first.error()));
  base::Time last = first->startedAt;
  for (;;) {
    // Sleeping at the top also spaces out the polls that follow a failure.
    if (!ctx.Sleep(interval_)) return {};
    auto status = api::GetServerEnvStatus(ctx, *client_);
    if (!status) {
      // A stop during the poll ends the watch quietly.
      if (ctx.Done()) return {};
      base::log::Error("failed to get the status server environment", {{"err", status.error()}});
      continue;
    }
    // With last at 100, a poll of 100 stays silent; 160 notifies once and becomes the new mark.
    if (status->startedAt > last) {
      BaseEvent restarted(kRestartedAPI, base::Now());
      Notify(restarted);
      last = status->startedAt;
    }
  }
}

}  // namespace client::event
