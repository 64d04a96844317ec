// The commands of wharfie and its manual, shared by main and the generator
// of the completion files and manual pages.
#pragma once

#include <memory>

#include "base/clidoc/manual.h"
#include "base/flag/subcommands.h"
#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

void RegisterCommands(base::subcommands::Commander& commander, const std::shared_ptr<const Env>& env);
const base::clidoc::Manual& ProgramManual();

}  // namespace tools::cmd::wharfie
