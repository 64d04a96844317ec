#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

std::vector<std::shared_ptr<base::subcommands::Command>> programCommands() {
  return {
      newAuthCommand(),
      newPingCommand(),
      newTokenCommand(),
      newVersionCommand(),
  };
}

}  // namespace client::cmd::cli
