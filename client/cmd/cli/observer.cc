/*
 * Watches the server by polling and prints the OpenLDAP source settings when they are reported as
 * updated. Observe refuses an interval that is not positive, sets up a subject on the REST client
 * with two listeners, and then stays in the watch until it returns. The listeners form a chain: a
 * restart event makes the first one notify the subject of a sourceOpenLDAP update, which is the
 * type and section the second one is subscribed to. Both therefore depend on the one subject,
 * which lives on Observe's stack.
 */
#include "base/gotext/strconv.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/event/subject.h"

namespace client::cmd::cli {

namespace {

using server::core::setting::system::SourceOpenLDAP;

// The flag field of the observer command.
struct ObserverFlags {
  // The flag registration in ObserverCommand states the same three seconds as its default; change
  // the two together.
  base::Duration interval{std::chrono::seconds(3)};
};

// Runs as a listener of the subject it notifies, so Notify is called from inside a notification.
// The new event is given its type, the time and the section name, not the setting itself.
void restartedListener(event::Subject& subject) {
  event::UpdatedSystemSettingEvent updated(event::kUpdatedSystemSetting, base::Now(), "sourceOpenLDAP");
  subject.Notify(updated);
  base::log::Info("completed the restartedListener", {{"newEvent", updated.String()}});
}

// Anything but a sourceOpenLDAP record is a failure the subject contains.
void updatedSourceOpenLDAPListener(std::ostream& out, event::Event& e) {
  // The cast is to a reference, so an event of another class throws std::bad_cast here instead of
  // giving a null to test.
  auto& updated = dynamic_cast<event::UpdatedSystemSettingEvent&>(e);
  prettyPrint(std::get<SourceOpenLDAP>(updated.SystemSetting.value()), out);
  base::log::Info("completed the updatedSourceOpenLDAPListener");
}

ExitStatus Observe(const Call& call, api::Client& client, const ObserverFlags& o) {
  if (o.interval <= base::Duration::zero()) {
    // Polls without pause would flood the server: refused as a bad value.
    call.flags.Output() << "invalid value " << base::Quote(call.flags.Lookup("interval")->value->String())
                        << " for flag -interval: polling interval must be positive\n";
    call.flags.Usage();
    return ExitStatus::kUsageError;
  }
  event::Subject subject(&client, o.interval);
  // The listener refers back to the subject that holds it. That holds because the subject is a
  // local that outlives the watch below.
  subject.Subscribe(
      std::make_shared<event::SimpleListener>("restarted", 10, std::vector<event::EventType>{event::kRestartedAPI},
                                              [&subject](api::Client*, event::Event&) { restartedListener(subject); }));
  subject.Subscribe(std::make_shared<event::UpdatedSystemSettingListener>(
      "updated-source-openldap", 20, event::kUpdatedSystemSetting, "sourceOpenLDAP",
      [&out = call.out](api::Client*, event::Event& e) { updatedSourceOpenLDAPListener(out, e); }));
  base::log::Info("starting the event observer...", {{"interval", o.interval}});
  auto r = subject.watchServerEnvStatus(call.ctx);
  // Comes before the result is examined, so the listeners are cleared after a failed watch as
  // well.
  subject.Clear();
  if (!r) return Fail("failed to watch the subject", {{"err", r.error()}});
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command ObserverCommand(const Env& env) {
  // Shared by the two callbacks below: set_flags binds the parser to this object and run reads it,
  // both after this function has returned.
  auto o = std::make_shared<ObserverFlags>();
  return {
      .name = "observer",
      .synopsis = "start an event observer to watch server events",
      .usage =
          "observer -interval 3s:\n"
          "  Start an event observer that watches server events with the polling interval.\n",
      .set_flags =
          [o](base::flag::FlagSet& f) {
            f.DurationVar(&o->interval, "interval", std::chrono::seconds(3), "polling interval to check server events");
          },
      .run = [o, &env](const Call& call) { return Observe(call, *env.client, *o); },
  };
}

}  // namespace client::cmd::cli
