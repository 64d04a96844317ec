/*
 * Formats events and decides which listeners react to them. A listener's Match is asked first and
 * OnEvent follows; the system-setting listener then fetches its section and calls its function
 * only when the record has changed.
 */
#include "client/event/event.h"
#include "client/api/system_setting.h"

#include <algorithm>

namespace client::event {

std::string BaseEvent::String() const { return "type=" + Type + " (" + base::FormatRFC3339(Timestamp) + ")"; }

std::string UpdatedSystemSettingEvent::String() const {
  return "type=" + Type + " section=" + Section + " (" + base::FormatRFC3339(Timestamp) + ")";
}

bool SimpleListener::Match(const Event& event) const {
  return std::find(types_.begin(), types_.end(), event.GetType()) != types_.end();
}

bool UpdatedSystemSettingListener::Match(const Event& event) const {
  if (event.GetType() != typ_) return false;
  // The type is only a string, so the cast confirms that the event really carries a section.
  const auto* updated = dynamic_cast<const UpdatedSystemSettingEvent*>(&event);
  return updated != nullptr && updated->Section == section_;
}

void UpdatedSystemSettingListener::OnEvent(api::Client* client, Event& event) {
  // Throws std::bad_cast for another event class, so call this only after Match has accepted the
  // event.
  auto& updated = dynamic_cast<UpdatedSystemSettingEvent&>(event);
  // Not tied to the run's context: a fetch once begun is finished, unless
  // another signal comes.
  const base::Context ctx = base::Context::WithTimeout(base::SignalContextFromNow(), kFetchTimeout);
  auto setting = api::GetSystemSetting(ctx, *client, updated.Section);
  // The last record stays as it was, so the next event can still detect the change.
  if (!setting) {
    base::log::Error("failed to get the system setting", {{"err", setting.error()}});
    return;
  }
  if (system_setting_ && *system_setting_ == *setting) return;
  // Copied before the move below empties the fetched record.
  system_setting_ = *setting;
  updated.SystemSetting = std::move(*setting);
  fn_(client, event);
}

}  // namespace client::event
