#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

std::vector<std::shared_ptr<Command>> ProgramCommands(const Env& env) {
  return {
      NewAuthCommand(env),     NewCSVCommand(env),       NewHistoryCommand(env),     NewPingCommand(env),
      NewScheduleCommand(env), NewServerEnvCommand(env), NewServerLoginCommand(env), NewServerTaskCommand(env),
      NewTokenCommand(env),    NewVersionCommand(env),
  };
}

}  // namespace client::cmd::cli
