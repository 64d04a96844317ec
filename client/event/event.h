// Events the observer reacts to, and the observers that react to them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/core/function.h"
#include "base/gotext/gotime.h"
#include "client/api/client.h"
#include "server/core/setting/system/sections.h"

namespace client::event {

using EventType = std::string;

inline const EventType kRestartedAPI = "restartedAPI";
inline const EventType kUpdatedSystemSetting = "updatedSystemSetting";

class Event {
 public:
  virtual ~Event() = default;
  virtual base::Time GetTimestamp() const = 0;
  virtual EventType GetType() const = 0;
  virtual std::string String() const = 0;
};

struct BaseEvent : Event {
  EventType Type;
  base::Time Timestamp;

  BaseEvent(EventType type, base::Time timestamp) : Type(std::move(type)), Timestamp(timestamp) {}
  base::Time GetTimestamp() const override { return Timestamp; }
  EventType GetType() const override { return Type; }
  // "type=<type> (<RFC 3339 time>)"
  std::string String() const override;
};

struct UpdatedSystemSettingEvent : BaseEvent {
  std::string Section;
  // The section's record, filled in by the listener that fetched it.
  std::optional<server::core::setting::system::Section> SystemSetting;

  UpdatedSystemSettingEvent(EventType type, base::Time timestamp, std::string section)
      : BaseEvent(std::move(type), timestamp), Section(std::move(section)) {}
  // "type=<type> section=<section> (<RFC 3339 time>)"
  std::string String() const override;
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual std::string ID() const = 0;
  virtual bool Match(const Event& event) const = 0;
  virtual void OnEvent(api::Client* client, Event& event) = 0;
  // Lower runs first.
  virtual int Priority() const = 0;
};

using ListenerFunc = std::function<void(api::Client* client, Event& event)>;

// Calls fn for events of the listed types.
class SimpleListener : public Observer {
 public:
  SimpleListener(std::string id, int priority, std::vector<EventType> types, ListenerFunc fn)
      : id_(std::move(id)), priority_(priority), types_(std::move(types)), fn_(std::move(fn)) {}
  std::string ID() const override { return id_; }
  bool Match(const Event& event) const override;
  void OnEvent(api::Client* client, Event& event) override { fn_(client, event); }
  int Priority() const override { return priority_; }

 private:
  std::string id_;
  int priority_;
  std::vector<EventType> types_;
  ListenerFunc fn_;
};

// Fetches its section on every matching event and calls fn when the record
// differs, field by field, from the last one it saw (always the first time).
class UpdatedSystemSettingListener : public Observer {
 public:
  UpdatedSystemSettingListener(std::string id, int priority, EventType typ, std::string section, ListenerFunc fn)
      : id_(std::move(id)),
        priority_(priority),
        typ_(std::move(typ)),
        section_(std::move(section)),
        fn_(std::move(fn)) {}
  std::string ID() const override { return id_; }
  bool Match(const Event& event) const override;
  void OnEvent(api::Client* client, Event& event) override;
  int Priority() const override { return priority_; }

  // How long one fetch of the section may take.
  static constexpr std::chrono::seconds kFetchTimeout{30};

 private:
  std::string id_;
  int priority_;
  EventType typ_;
  std::string section_;
  std::optional<server::core::setting::system::Section> system_setting_;
  ListenerFunc fn_;
};

}  // namespace client::event
