// vaultine as the program frame runs it and morva-gendocs documents it: its
// command table and its manual. It reads no settings: its commands take
// nothing when they are built.
#pragma once

#include "base/clidoc/manual.h"
#include "base/program/program.h"

namespace tools::cmd::vaultine {

// The commands, in registration order.
base::program::Commands ProgramCommands();
const base::clidoc::Manual& ProgramManual();
// The program without its preparation (main adds it).
base::program::Program MakeProgram();

}  // namespace tools::cmd::vaultine
