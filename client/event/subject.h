// The observer's kernel: observers keyed by identifier, a polling loop that
// turns server restarts into events, and delivery in priority order with
// each observer's failure contained.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/core/context.h"
#include "base/gotext/duration.h"
#include "client/api/client.h"
#include "client/event/event.h"

namespace client::event {

class Subject {
 public:
  Subject(api::Client* client, base::Duration interval) : client_(client), interval_(interval) {}

  // Stores the observer under its ID, replacing one with the same ID.
  void Subscribe(std::shared_ptr<Observer> observer);
  void Clear();
  // Calls every matching observer, lowest priority first. The lock is not
  // held while they run, so they may Notify or Subscribe themselves.
  void Notify(Event& event);

  // Polls the server's start time every interval until ctx ends (then it
  // returns without error) and notifies "restartedAPI" whenever the start
  // time moves forward. Only a failure of the first poll is returned.
  base::Result<void> watchServerEnvStatus(const base::Context& ctx);

  size_t Size();

 private:
  void notifySafely(Event& event, Observer& observer);

  api::Client* client_;
  base::Duration interval_;
  std::map<std::string, std::shared_ptr<Observer>> observer_;
  std::mutex mu_;
};

}  // namespace client::event
