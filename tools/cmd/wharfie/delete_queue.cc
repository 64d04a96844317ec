#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class deleteQueueCommand : public Command {
 public:
  explicit deleteQueueCommand(const Env& env)
      : Command(env, "delete-queue", "delete a queue",
                "delete-queue -name local-001 -exchange morva:\n  Delete a queue with the binding.\n") {}

  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "queue name");
    f.StringVar(&exchange, "exchange", "", "exchange name");
  }

 protected:
  std::optional<std::string> Missing() const override {
    if (name.empty() || exchange.empty()) return "required name and exchange";
    return std::nullopt;
  }
  base::subcommands::ExitStatus run(const base::Context&) override {
    return Outcome(client().DeleteQueue(name, exchange), "deleted the given queue with the binding",
                   "failed to run delete-queue", {{"name", name}, {"exchange", exchange}});
  }

 private:
  std::string name;
  std::string exchange;
};

}  // namespace

CommandPtr NewDeleteQueueCommand(const Env& env) { return std::make_shared<deleteQueueCommand>(env); }

}  // namespace tools::cmd::wharfie
