// The ten wharfie commands, one source each.
#pragma once

#include <memory>

#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

// The run callback keeps a reference to env and uses env.client unchecked: env must outlive the
// command, and the client must be set before it runs.
base::program::Command CreateExchangeCommand(const Env& env);
base::program::Command CreateQueueCommand(const Env& env);
base::program::Command DeleteExchangeCommand(const Env& env);
base::program::Command DeleteQueueCommand(const Env& env);
// Needs no flags; the same rule for env applies.
base::program::Command ExportCommand(const Env& env);
base::program::Command GetExchangeCommand(const Env& env);
base::program::Command GetQueueCommand(const Env& env);
base::program::Command ImportCommand(const Env& env);
base::program::Command PublishCommand(const Env& env);
base::program::Command SubscribeCommand(const Env& env);

}  // namespace tools::cmd::wharfie
