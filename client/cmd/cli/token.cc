#include <cstdlib>

#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

ExitStatus Token(const Call& call, api::Client& client) {
  const std::string type = client.authProvider().GetType();
  if (type == "account-auth") {
    if (auto pong = client.GetPing(call.ctx); !pong) return Fail("failed to get ping", {{"err", pong.error()}});
  } else if (type == "ldap-auth") {
    (void)client.GetPing(call.ctx);
  } else {
    return Fail("unsupported " + type);
  }
  call.out << "export AT=" << EnvOrEmpty("_MORVA_ACCESS_TOKEN") << "\n"
           << "export RT=" << EnvOrEmpty("_MORVA_REFRESH_TOKEN") << std::endl;
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command TokenCommand(const Env& env) {
  return {
      .name = "token",
      .synopsis = "set tokens to environment variables",
      .usage =
          "token:\n  Print the access/refresh tokens as environment variables.\n"
          "eval $(morva-cli token):\n  Set AT/RT environment variables into the current shell.\n",
      .run = [&env](const Call& call) { return Token(call, *env.client); },
  };
}

}  // namespace client::cmd::cli
