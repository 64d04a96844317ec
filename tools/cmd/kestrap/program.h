// The commands of kestrap and its manual, shared by main and the generator
// of the completion files and manual pages.
#pragma once

#include "base/clidoc/manual.h"
#include "base/flag/subcommands.h"
#include "tools/config/deployment.h"

namespace tools::cmd::kestrap {

// `settings` must outlive the commander.
void RegisterCommands(base::subcommands::Commander& commander, const tools::config::Deployment& settings);
const base::clidoc::Manual& ProgramManual();

}  // namespace tools::cmd::kestrap
