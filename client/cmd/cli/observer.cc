#include "base/gotext/strconv.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/event/subject.h"

namespace client::cmd::cli {

namespace {

using server::core::setting::system::SourceOpenLDAP;

class ObserverCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "observer"; }
  std::string Synopsis() const override { return "start an event observer to watch server events"; }
  std::string Usage() const override {
    return "observer -interval 3s:\n"
           "  Start an event observer that watches server events with the polling interval.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.DurationVar(&interval, "interval", std::chrono::seconds(3), "polling interval to check server events");
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (interval <= base::Duration::zero()) {
      // Polls without pause would flood the server: refused as a bad value.
      f.Output() << "invalid value " << base::Quote(f.Lookup("interval")->value->String())
                 << " for flag -interval: polling interval must be positive\n";
      f.Usage();
      return ExitStatus::kUsageError;
    }
    event::Subject subject(&client(), interval);
    subject.Subscribe(std::make_shared<event::SimpleListener>(
        "restarted", 10, std::vector<event::EventType>{event::kRestartedAPI},
        [&subject](api::Client*, event::Event&) { restartedListener(subject); }));
    subject.Subscribe(std::make_shared<event::UpdatedSystemSettingListener>(
        "updated-source-openldap", 20, event::kUpdatedSystemSetting, "sourceOpenLDAP", updatedSourceOpenLDAPListener));
    base::log::Info("starting the event observer...", {{"interval", interval}});
    auto r = subject.watchServerEnvStatus(ctx);
    subject.Clear();
    if (!r) {
      base::log::Error("failed to watch the subject", {{"err", r.error()}});
      return ExitStatus::kFailure;
    }
    return ExitStatus::kSuccess;
  }

  static void restartedListener(event::Subject& subject) {
    event::UpdatedSystemSettingEvent updated(event::kUpdatedSystemSetting, base::Now(), "sourceOpenLDAP");
    subject.Notify(updated);
    base::log::Info("completed the restartedListener", {{"newEvent", updated.String()}});
  }

  // Anything but a sourceOpenLDAP record is a failure the subject contains.
  static void updatedSourceOpenLDAPListener(api::Client*, event::Event& e) {
    auto& updated = dynamic_cast<event::UpdatedSystemSettingEvent&>(e);
    prettyPrint(std::get<SourceOpenLDAP>(updated.SystemSetting.value()));
    base::log::Info("completed the updatedSourceOpenLDAPListener");
  }

  base::Duration interval{std::chrono::seconds(3)};
};

}  // namespace

std::shared_ptr<Command> NewObserverCommand(const Env& env) { return std::make_shared<ObserverCommand>(env); }

}  // namespace client::cmd::cli
