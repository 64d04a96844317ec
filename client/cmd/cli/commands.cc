#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

base::program::Commands ProgramCommands(const Env& env) {
  // One command a line, in registry order.
  // clang-format off
  return {
      NewAuthCommand(env),
      NewCSVCommand(env),
      NewGroupCommand(env),
      NewGroupIdsCommand(env),
      NewGroupsCommand(env),
      NewHistoriesCommand(env),
      NewHistoryCommand(env),
      NewMemberCommand(env),
      NewMembersCommand(env),
      NewObserverCommand(env),
      NewOuCommand(env),
      NewOusCommand(env),
      NewPasswordCommand(env),
      NewPingCommand(env),
      NewScheduleCommand(env),
      NewSchedulesCommand(env),
      NewServerDBCommand(env),
      NewServerEnvCommand(env),
      NewServerLoginCommand(env),
      NewServerTaskCommand(env),
      NewServerTasksCommand(env),
      NewSystemSettingCommand(env),
      NewTokenCommand(env),
      NewUserCommand(env),
      NewUserIdsCommand(env),
      NewUsersCommand(env),
      NewVersionCommand(env),
  };
  // clang-format on
}

}  // namespace client::cmd::cli
