#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

class ServerEnvCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "server-env"; }
  std::string Synopsis() const override { return "handle server environment"; }
  std::string Usage() const override { return "server-env -name status:\n  Get the server environment status.\n"; }
  void SetFlags(base::flag::FlagSet& f) override { f.StringVar(&name, "name", "", "environment name"); }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (name.empty()) return MissingFlags(f, "required environment name");
    return FinishPrinting(client().GetServerEnv(ctx, name), "failed to get server environment");
  }

  std::string name;
};

}  // namespace

std::shared_ptr<Command> NewServerEnvCommand(const Env& env) { return std::make_shared<ServerEnvCommand>(env); }

}  // namespace client::cmd::cli
