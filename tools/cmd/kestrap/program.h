// The commands of kestrap and its manual, shared by main and the generator
// of the completion files and manual pages.
#pragma once

#include "base/clidoc/manual.h"
#include "base/flag/subcommands.h"

namespace tools::cmd::kestrap {

void RegisterCommands(base::subcommands::Commander& commander);
const base::clidoc::Manual& ProgramManual();

}  // namespace tools::cmd::kestrap
