// The start-up shared by kestrap, tenvey, wharfie and vaultine: the two
// top-level flags, the revision print, the dispatcher with its built-in
// commands, and the exit status. A program's main only names its commands
// and its preparation:
//
//   int main(int argc, char** argv) {
//     return tools::cmd::RunTool(argc, argv, registerCommands, prepare);
//   }
#pragma once

#include <functional>

#include "base/flag/flag.h"
#include "base/flag/subcommands.h"

namespace tools::cmd {

// The top-level flags every tool has.
struct TopFlags {
  bool verbose = false;
  bool version = false;

  void Define(base::flag::FlagSet& top);
};

// Registers the program's own commands; they follow the built-ins.
using RegisterHook = std::function<void(base::subcommands::Commander& commander)>;
// The program's preparation, run after the log level is set and before
// dispatch: it reads the settings that the program's commands were given a
// place for when they were registered. A set-up failure ends the process
// through ErrorExit. `asks_for_help` is true when the run only asks for help
// (a built-in command, or a command's -h): nothing that needs settings or
// a server is done then.
using PrepareHook = std::function<void(bool asks_for_help)>;

// Runs the program and returns its exit status: 0 success, 1 failure,
// 2 usage error. `-version` and top-level `-h`/`-help` return 0 before any
// preparation; a bad top-level flag returns 2.
int RunTool(int argc, char** argv, const RegisterHook& register_commands, const PrepareHook& prepare);

}  // namespace tools::cmd
