// The commands of tenvey and its manual, shared by main and the generator
// of the completion files and manual pages.
#pragma once

#include "base/clidoc/manual.h"
#include "base/flag/subcommands.h"
#include "tools/cmd/tenvey/listskus.h"

namespace tools::cmd::tenvey {

// `env` must outlive the commander.
void RegisterCommands(base::subcommands::Commander& commander, const Env& env);
const base::clidoc::Manual& ProgramManual();

}  // namespace tools::cmd::tenvey
