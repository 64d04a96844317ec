#include <cstdlib>
#include <string_view>

#include "client/api/auth_provider.h"
#include "client/api/ping.h"
#include "client/cmd/cli/commands.h"
#include "server/api/handler/pong.h"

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
  bool plain = !value.starts_with('~');
  for (char c : value) plain = plain && safe(c);
  if (plain) return std::string(value);
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ExitStatus Token(const Call& call, api::Client& client) {
  const std::string type = client.authProvider().GetType();
  if (type == "account-auth") {
    if (auto pong = api::GetPing(call.ctx, client); !pong) return Fail("failed to get ping", {{"err", pong.error()}});
  } else if (type == "ldap-auth") {
    (void)api::GetPing(call.ctx, client);
  } else {
    return Fail("unsupported " + type);
  }
  call.out << "export AT=" << ShellWord(EnvOrEmpty("_MORVA_ACCESS_TOKEN")) << "\n"
           << "export RT=" << ShellWord(EnvOrEmpty("_MORVA_REFRESH_TOKEN")) << std::endl;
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
