// kestrap as the program frame runs it and morva-gendocs documents it: its
// command table and its manual.
#pragma once

#include "base/clidoc/manual.h"
#include "base/program/program.h"
#include "tools/config/deployment.h"

namespace tools::cmd::kestrap {

// The commands, in registration order. `settings` must outlive them.
base::program::Commands ProgramCommands(const tools::config::Deployment& settings);
const base::clidoc::Manual& ProgramManual();
// The program without its preparation (main adds it). `settings` must
// outlive it.
base::program::Program MakeProgram(const tools::config::Deployment& settings);

}  // namespace tools::cmd::kestrap
