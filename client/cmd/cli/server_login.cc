#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

class ServerLoginCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "server-login"; }
  std::string Synopsis() const override { return "handle server login"; }
  std::string Usage() const override {
    return "server-login -name sessions -method delete:\n  Delete all login sessions.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "sub path name");
    f.StringVar(&method, "method", "get", "http method");
    f.SetChoices("name", {"sessions"});
    f.SetChoices("method", {"delete"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (name.empty()) return MissingFlags(f, "required sub path name");
    return DispatchSubPath(
        f, name, method, {{"sessions", "delete", nullptr, [&] {
                             if (auto r = client().DeleteServerLoginSessions(ctx); !r) {
                               return Finish(r, "failed to delete sessions");
                             }
                             std::cout << "\U0001F4A8 deleted all login sessions successfully \U0001F9F9" << std::endl;
                             return ExitStatus::kSuccess;
                           }}});
  }

  std::string name;
  std::string method;
};

}  // namespace

std::shared_ptr<Command> NewServerLoginCommand(const Env& env) { return std::make_shared<ServerLoginCommand>(env); }

}  // namespace client::cmd::cli
