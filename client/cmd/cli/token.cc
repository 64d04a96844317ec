#include <cstdlib>
#include <iostream>

#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

namespace {

std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

class tokenCommand : public base::subcommands::Command {
 public:
  std::string Name() const override { return "token"; }
  std::string Synopsis() const override { return "set tokens to environment variables"; }
  std::string Usage() const override {
    return "token:\n  Print the access/refresh tokens as environment variables.\n"
           "eval $(morva-cli token):\n  Set AT/RT environment variables into the current shell.\n";
  }
  void SetFlags(base::flag::FlagSet&) override {}
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&, const std::vector<std::any>& extra) override {
    api::Client& client = clientOf(extra);
    const std::string type = client.authProvider().GetType();
    if (type == "account-auth") {
      if (auto pong = client.GetPing(ctx); !pong) {
        base::log::Error("failed to get ping", {{"err", pong.error()}});
        return ExitStatus::kFailure;
      }
    } else if (type == "ldap-auth") {
      (void)client.GetPing(ctx);
    } else {
      base::log::Error("unsupported " + type);
      return ExitStatus::kFailure;
    }
    std::cout << "export AT=" << envOrEmpty("_MORVA_ACCESS_TOKEN") << "\n"
              << "export RT=" << envOrEmpty("_MORVA_REFRESH_TOKEN") << std::endl;
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<base::subcommands::Command> newTokenCommand() { return std::make_shared<tokenCommand>(); }

}  // namespace client::cmd::cli
