#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

base::program::Commands ProgramCommands(const Env& env) {
  // One command a line, in registry order.
  // clang-format off
  return {
      Record(NewAuthCommand(env)),
      Record(NewCSVCommand(env)),
      Record(NewGroupCommand(env)),
      Record(NewGroupIdsCommand(env)),
      Record(NewGroupsCommand(env)),
      Record(NewHistoriesCommand(env)),
      Record(NewHistoryCommand(env)),
      Record(NewMemberCommand(env)),
      Record(NewMembersCommand(env)),
      Record(NewObserverCommand(env)),
      Record(NewOuCommand(env)),
      Record(NewOusCommand(env)),
      Record(NewPasswordCommand(env)),
      Record(NewPingCommand(env)),
      Record(NewScheduleCommand(env)),
      Record(NewSchedulesCommand(env)),
      Record(NewServerDBCommand(env)),
      Record(NewServerEnvCommand(env)),
      Record(NewServerLoginCommand(env)),
      Record(NewServerTaskCommand(env)),
      Record(NewServerTasksCommand(env)),
      Record(NewSystemSettingCommand(env)),
      Record(NewTokenCommand(env)),
      Record(NewUserCommand(env)),
      Record(NewUserIdsCommand(env)),
      Record(NewUsersCommand(env)),
      Record(NewVersionCommand(env)),
  };
  // clang-format on
}

}  // namespace client::cmd::cli
