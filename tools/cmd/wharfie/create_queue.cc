#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class createQueueCommand : public Command {
 public:
  explicit createQueueCommand(const Env& env)
      : Command(env, "create-queue", "create a queue",
                "create-queue -name local-001 -exchange morva\n  Create a queue binding the exchange.\n") {}

  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "queue name");
    f.StringVar(&exchange, "exchange", "", "exchange name");
    f.StringVar(&routeKey, "routeKey", "", "routing key");
  }

 protected:
  std::optional<std::string> Missing() const override {
    if (name.empty() || exchange.empty()) return "required name and exchange";
    return std::nullopt;
  }
  base::subcommands::ExitStatus run(const base::Context&) override {
    return Outcome(client().CreateQueue(name, exchange, routeKey), "created the given queue",
                   "failed to run create-queue", {{"name", name}, {"exchange", exchange}, {"routekey", routeKey}});
  }

 private:
  std::string name;
  std::string routeKey;
  std::string exchange;
};

}  // namespace

CommandPtr NewCreateQueueCommand(const Env& env) { return std::make_shared<createQueueCommand>(env); }

}  // namespace tools::cmd::wharfie
