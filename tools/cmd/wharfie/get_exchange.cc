#include <iostream>

#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class getExchangeCommand : public NameCommand {
 public:
  explicit getExchangeCommand(const Env& env)
      : NameCommand(env, "get-exchange", "get an exchange information",
                    "get-exchange -name morva:\n  Show an exchange information.\n", "exchange name", "required name") {}

 protected:
  base::subcommands::ExitStatus run(const base::Context&) override {
    auto info = client().GetExchange(name);
    if (!info) return Failure("failed to run get-exchange", {{"name", name}, {"err", info.error()}});
    base::log::Info("got the given exchange", {{"name", info->exchange.name}});
    std::cout << Indented(*info) << std::flush;
    return base::subcommands::ExitStatus::kSuccess;
  }
};

}  // namespace

CommandPtr NewGetExchangeCommand(const Env& env) { return std::make_shared<getExchangeCommand>(env); }

}  // namespace tools::cmd::wharfie
