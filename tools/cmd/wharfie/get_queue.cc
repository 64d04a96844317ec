#include <iostream>

#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class getQueueCommand : public NameCommand {
 public:
  explicit getQueueCommand(const Env& env)
      : NameCommand(env, "get-queue", "get a queue", "get-queue -name local-001\n  Get a queue info.\n", "queue name",
                    "required name") {}

 protected:
  base::subcommands::ExitStatus run(const base::Context&) override {
    auto q = client().GetQueue(name);
    if (!q) return Failure("failed to run get-queue", {{"name", name}, {"err", q.error()}});
    base::log::Info("got the given queue");
    std::cerr << Indented(*q) << std::flush;
    return base::subcommands::ExitStatus::kSuccess;
  }
};

}  // namespace

CommandPtr NewGetQueueCommand(const Env& env) { return std::make_shared<getQueueCommand>(env); }

}  // namespace tools::cmd::wharfie
