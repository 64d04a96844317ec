#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class deleteExchangeCommand : public NameCommand {
 public:
  explicit deleteExchangeCommand(const Env& env)
      : NameCommand(env, "delete-exchange", "delete an exchange",
                    "delete-exchange -name morva:\n  Delete an exchange.\n", "exchange name", "required name") {}

 protected:
  base::subcommands::ExitStatus run(const base::Context&) override {
    return Outcome(client().DeleteExchange(name), "deleted the given exchange with bound queues",
                   "failed to run delete-exchange", {{"name", name}});
  }
};

}  // namespace

CommandPtr NewDeleteExchangeCommand(const Env& env) { return std::make_shared<deleteExchangeCommand>(env); }

}  // namespace tools::cmd::wharfie
