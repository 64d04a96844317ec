#include "tools/cmd/wharfie/commands.h"
#include "tools/queue/consumer.h"

namespace tools::cmd::wharfie {

namespace {

class subscribeCommand : public NameCommand {
 public:
  explicit subscribeCommand(const Env& env)
      : NameCommand(env, "subscribe", "subscribe messages",
                    "subscribe -name myqueue:\n  Subscribe messages from the given queue.\n", "queue name",
                    "required queue name") {}

 protected:
  base::subcommands::ExitStatus run(const base::Context& ctx) override {
    auto consumer = queue::NewSessionClient<queue::Consumer>(Settings());
    if (!consumer) return Failure("failed to create producer", {{"err", consumer.error()}, {"cfg", Settings()}});
    auto status = base::subcommands::ExitStatus::kSuccess;
    if (auto r = consumer->Subscribe(ctx, name); !r) {
      status = Failure("failed to subscribe", {{"err", r.error()}, {"cfg", Settings()}});
    }
    (void)consumer->Close();
    return status;
  }
};

}  // namespace

CommandPtr NewSubscribeCommand(const Env& env) { return std::make_shared<subscribeCommand>(env); }

}  // namespace tools::cmd::wharfie
