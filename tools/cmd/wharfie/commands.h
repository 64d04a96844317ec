// The ten wharfie commands, one source each.
#pragma once

#include <memory>

#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

using CommandPtr = std::shared_ptr<base::subcommands::Command>;

CommandPtr NewCreateExchangeCommand(const Env& env);
CommandPtr NewCreateQueueCommand(const Env& env);
CommandPtr NewDeleteExchangeCommand(const Env& env);
CommandPtr NewDeleteQueueCommand(const Env& env);
CommandPtr NewExportCommand(const Env& env);
CommandPtr NewGetExchangeCommand(const Env& env);
CommandPtr NewGetQueueCommand(const Env& env);
CommandPtr NewImportCommand(const Env& env);
CommandPtr NewPublishCommand(const Env& env);
CommandPtr NewSubscribeCommand(const Env& env);

}  // namespace tools::cmd::wharfie
