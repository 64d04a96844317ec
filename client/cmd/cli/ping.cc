#include <chrono>
#include <thread>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

class pingCommand : public base::subcommands::Command {
 public:
  std::string Name() const override { return "ping"; }
  std::string Synopsis() const override { return "handle ping api"; }
  std::string Usage() const override {
    return "ping:\n  Call the ping API once.\n"
           "ping -infinite:\n  Call the ping API every second forever. Useful to test the token refresh.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    infinite = false;
    f.BoolVar(&infinite, "infinite", false, "call ping api forever");
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&, const std::vector<std::any>& extra) override {
    api::Client& client = clientOf(extra);
    for (;;) {
      auto pong = client.GetPing(ctx);
      if (!pong) {
        base::log::Error("failed to get ping", {{"err", pong.error()}});
        return ExitStatus::kFailure;
      }
      base::log::Info("success");
      prettyPrint(*pong);
      if (!infinite) return ExitStatus::kSuccess;
      // The pause does not watch the context: a stop shows in the next ping.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }

  bool infinite = false;
};

}  // namespace

std::shared_ptr<base::subcommands::Command> newPingCommand() { return std::make_shared<pingCommand>(); }

}  // namespace client::cmd::cli
