#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

std::vector<std::shared_ptr<Command>> ProgramCommands(const Env& env) {
  return {
      NewAuthCommand(env),          NewObserverCommand(env), NewPingCommand(env),
      NewSystemSettingCommand(env), NewTokenCommand(env),    NewVersionCommand(env),
  };
}

}  // namespace client::cmd::cli
