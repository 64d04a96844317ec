#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// `value` as one word of a shell assignment that `eval` gives back
// unchanged: as it is when it holds only letters, digits and ._~+/=- (every
// real token) and does not start with a tilde, which the shell would
// expand; otherwise in single quotes, a quote written as '\''. What the
// server sent never runs as code.
std::string ShellWord(std::string_view value) {
  auto safe = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("._~+/=-").find(c) != std::string_view::npos;
  };
  if (std::ranges::all_of(value, safe) && !value.starts_with('~')) return std::string(value);
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class tokenCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "token"; }
  std::string Synopsis() const override { return "set tokens to environment variables"; }
  std::string Usage() const override {
    return "token:\n  Print the access/refresh tokens as environment variables.\n"
           "eval $(morva-cli token):\n  Set AT/RT environment variables into the current shell.\n";
  }
  void SetFlags(base::flag::FlagSet&) override {}
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet&) override {
    api::Client& client = this->client();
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
    std::cout << "export AT=" << ShellWord(EnvOrEmpty("_MORVA_ACCESS_TOKEN")) << "\n"
              << "export RT=" << ShellWord(EnvOrEmpty("_MORVA_REFRESH_TOKEN")) << std::endl;
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<Command> NewTokenCommand(const Env& env) { return std::make_shared<tokenCommand>(env); }

}  // namespace client::cmd::cli
