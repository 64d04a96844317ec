// wharfie as the program frame runs it and morva-gendocs documents it: its
// command table and its manual.
#pragma once

#include "base/clidoc/manual.h"
#include "base/program/program.h"
#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

// The commands, in registration order. `env` must outlive them.
base::program::Commands ProgramCommands(const Env& env);
const base::clidoc::Manual& ProgramManual();
// The program without its preparation (main adds it). `env` must outlive it.
base::program::Program MakeProgram(const Env& env);

}  // namespace tools::cmd::wharfie
