// The commands of morva-cli, in the order they are registered.
#pragma once

#include <memory>
#include <vector>

#include "base/clidoc/manual.h"
#include "base/program/program.h"
#include "client/cmd/cli/command.h"

namespace client::cmd::cli {

base::program::Command AuthCommand(const Env& env);
base::program::Command CSVCommand(const Env& env);
base::program::Command GroupCommand(const Env& env);
base::program::Command GroupIdsCommand(const Env& env);
base::program::Command GroupsCommand(const Env& env);
base::program::Command HistoriesCommand(const Env& env);
base::program::Command HistoryCommand(const Env& env);
base::program::Command MemberCommand(const Env& env);
base::program::Command MembersCommand(const Env& env);
base::program::Command ObserverCommand(const Env& env);
base::program::Command OuCommand(const Env& env);
base::program::Command OusCommand(const Env& env);
base::program::Command PasswordCommand(const Env& env);
base::program::Command PingCommand(const Env& env);
base::program::Command ScheduleCommand(const Env& env);
base::program::Command SchedulesCommand(const Env& env);
base::program::Command ServerDBCommand(const Env& env);
base::program::Command ServerEnvCommand(const Env& env);
base::program::Command ServerLoginCommand(const Env& env);
base::program::Command ServerTaskCommand(const Env& env);
base::program::Command ServerTasksCommand(const Env& env);
base::program::Command SystemSettingCommand(const Env& env);
base::program::Command TokenCommand(const Env& env);
base::program::Command UserCommand(const Env& env);
base::program::Command UserIdsCommand(const Env& env);
base::program::Command UsersCommand(const Env& env);
base::program::Command VersionCommand(const Env& env);

// What the manual page says beyond the command line: the environment,
// exit statuses and files.
const base::clidoc::Manual& ProgramManual();

// The program commands, alphabetical by name as they are registered after
// the built-ins. `env` must outlive them.
base::program::Commands ProgramCommands(const Env& env);

// morva-cli without its preparation (main adds it). `env` must outlive it.
base::program::Program MakeProgram(const Env& env);

}  // namespace client::cmd::cli
