// The commands of morva-cli, in the order they are registered.
#pragma once

#include <memory>
#include <vector>

#include "client/cmd/cli/command.h"

namespace client::cmd::cli {

std::shared_ptr<base::subcommands::Command> newAuthCommand();
std::shared_ptr<base::subcommands::Command> newPingCommand();
std::shared_ptr<base::subcommands::Command> newTokenCommand();
std::shared_ptr<base::subcommands::Command> newVersionCommand();

// The program commands, alphabetical by name as they are registered after
// the built-ins.
std::vector<std::shared_ptr<base::subcommands::Command>> programCommands();

}  // namespace client::cmd::cli
