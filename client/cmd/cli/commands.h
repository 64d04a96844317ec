// The commands of morva-cli, in the order they are registered.
#pragma once

#include <memory>
#include <vector>

#include "client/cmd/cli/command.h"

namespace client::cmd::cli {

std::shared_ptr<Command> NewAuthCommand(const Env& env);
std::shared_ptr<Command> NewObserverCommand(const Env& env);
std::shared_ptr<Command> NewPingCommand(const Env& env);
std::shared_ptr<Command> NewSystemSettingCommand(const Env& env);
std::shared_ptr<Command> NewTokenCommand(const Env& env);
std::shared_ptr<Command> NewVersionCommand(const Env& env);

// The program commands, alphabetical by name as they are registered after
// the built-ins. `env` must outlive them.
std::vector<std::shared_ptr<Command>> ProgramCommands(const Env& env);

}  // namespace client::cmd::cli
