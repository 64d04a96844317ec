#include <chrono>
#include <thread>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

class PingCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "ping"; }
  std::string Synopsis() const override { return "handle ping api"; }
  std::string Usage() const override {
    return "ping:\n  Call the ping API once.\n"
           "ping -infinite:\n  Call the ping API every second forever. Useful to test the token refresh.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override { f.BoolVar(&infinite, "infinite", false, "call ping api forever"); }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&) override {
    api::Client& client = this->client();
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

std::shared_ptr<Command> NewPingCommand(const Env& env) { return std::make_shared<PingCommand>(env); }

}  // namespace client::cmd::cli
