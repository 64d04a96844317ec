// The ten wharfie commands, one source each.
#pragma once

#include <memory>

#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

using CommandPtr = std::shared_ptr<base::subcommands::Command>;

CommandPtr newCreateExchangeCommand(std::shared_ptr<const Env> env);
CommandPtr newCreateQueueCommand(std::shared_ptr<const Env> env);
CommandPtr newDeleteExchangeCommand(std::shared_ptr<const Env> env);
CommandPtr newDeleteQueueCommand(std::shared_ptr<const Env> env);
CommandPtr newExportCommand(std::shared_ptr<const Env> env);
CommandPtr newGetExchangeCommand(std::shared_ptr<const Env> env);
CommandPtr newGetQueueCommand(std::shared_ptr<const Env> env);
CommandPtr newImportCommand(std::shared_ptr<const Env> env);
CommandPtr newPublishCommand(std::shared_ptr<const Env> env);
CommandPtr newSubscribeCommand(std::shared_ptr<const Env> env);

}  // namespace tools::cmd::wharfie
