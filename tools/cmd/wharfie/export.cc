#include <iostream>

#include "base/program/streams.h"

#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class exportCommand : public Command {
 public:
  explicit exportCommand(const Env& env)
      : Command(env, "export", "export queue informations", "export\n  Export queue informations.\n") {}

  void SetFlags(base::flag::FlagSet&) override {}

 protected:
  base::subcommands::ExitStatus run(const base::Context&) override {
    auto queues = client().ListQueues();
    if (!queues) return Failure("failed to run export", {{"err", queues.error()}});
    auto out = base::json::MarshalChecked(*queues, true);
    if (!out) return Failure("failed to marshal as json", {{"err", out.error()}});
    std::cout << *out;
    if (auto lost = base::program::WriteFailure(std::cout)) return Failure("failed to write bytes", {{"err", *lost}});
    return base::subcommands::ExitStatus::kSuccess;
  }
};

}  // namespace

CommandPtr NewExportCommand(const Env& env) { return std::make_shared<exportCommand>(env); }

}  // namespace tools::cmd::wharfie
