// The commands of morva-cli, in the order they are registered.
#pragma once

#include <memory>
#include <vector>

#include "base/clidoc/manual.h"
#include "base/program/program.h"
#include "client/cmd/cli/command.h"

namespace client::cmd::cli {

std::shared_ptr<Command> NewAuthCommand(const Env& env);
std::shared_ptr<Command> NewCSVCommand(const Env& env);
std::shared_ptr<Command> NewGroupCommand(const Env& env);
std::shared_ptr<Command> NewGroupIdsCommand(const Env& env);
std::shared_ptr<Command> NewGroupsCommand(const Env& env);
std::shared_ptr<Command> NewHistoriesCommand(const Env& env);
std::shared_ptr<Command> NewHistoryCommand(const Env& env);
std::shared_ptr<Command> NewMemberCommand(const Env& env);
std::shared_ptr<Command> NewMembersCommand(const Env& env);
std::shared_ptr<Command> NewObserverCommand(const Env& env);
std::shared_ptr<Command> NewOuCommand(const Env& env);
std::shared_ptr<Command> NewOusCommand(const Env& env);
std::shared_ptr<Command> NewPasswordCommand(const Env& env);
std::shared_ptr<Command> NewPingCommand(const Env& env);
std::shared_ptr<Command> NewScheduleCommand(const Env& env);
std::shared_ptr<Command> NewSchedulesCommand(const Env& env);
std::shared_ptr<Command> NewServerDBCommand(const Env& env);
std::shared_ptr<Command> NewServerEnvCommand(const Env& env);
std::shared_ptr<Command> NewServerLoginCommand(const Env& env);
std::shared_ptr<Command> NewServerTaskCommand(const Env& env);
std::shared_ptr<Command> NewServerTasksCommand(const Env& env);
std::shared_ptr<Command> NewSystemSettingCommand(const Env& env);
std::shared_ptr<Command> NewTokenCommand(const Env& env);
std::shared_ptr<Command> NewUserCommand(const Env& env);
std::shared_ptr<Command> NewUserIdsCommand(const Env& env);
std::shared_ptr<Command> NewUsersCommand(const Env& env);
std::shared_ptr<Command> NewVersionCommand(const Env& env);

// What the manual page says beyond the command line: the environment,
// exit statuses and files.
const base::clidoc::Manual& ProgramManual();

// The program commands, alphabetical by name as they are registered after
// the built-ins. `env` must outlive them.
base::program::Commands ProgramCommands(const Env& env);

// morva-cli without its preparation (main adds it). `env` must outlive it.
base::program::Program MakeProgram(const Env& env);

}  // namespace client::cmd::cli
