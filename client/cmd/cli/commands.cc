/*
 * Assembles the program's command list by calling each command's factory once with the same `env`.
 * The factories only build records here; no command is run.
 */
#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

// A new command needs its declaration in commands.h and a line at its alphabetical place by
// command name, not function name: "-" sorts before "s", so group-ids stands before groups.
base::program::Commands ProgramCommands(const Env& env) {
  // One command a line, in registry order.
  // clang-format off
  return {
      AuthCommand(env),
      CSVCommand(env),
      GroupCommand(env),
      GroupIdsCommand(env),
      GroupsCommand(env),
      HistoriesCommand(env),
      HistoryCommand(env),
      MemberCommand(env),
      MembersCommand(env),
      ObserverCommand(env),
      OuCommand(env),
      OusCommand(env),
      PasswordCommand(env),
      PingCommand(env),
      ScheduleCommand(env),
      SchedulesCommand(env),
      ServerDBCommand(env),
      ServerEnvCommand(env),
      ServerLoginCommand(env),
      ServerTaskCommand(env),
      ServerTasksCommand(env),
      SystemSettingCommand(env),
      TokenCommand(env),
      UserCommand(env),
      UserIdsCommand(env),
      UsersCommand(env),
      VersionCommand(env),
  };
  // clang-format on
}

}  // namespace client::cmd::cli
