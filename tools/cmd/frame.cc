/*
 * Carries a tool from its arguments to its exit status. RunTool registers the built-in commands
 * and then the program's own, parses the top-level flags, and only afterwards prepares and
 * dispatches. A status from parsing, or the version flag, ends the run before the preparation hook
 * is called.
 */
#include "tools/cmd/frame.h"

#include <iostream>

#include "base/core/context.h"
#include "base/flag/flag.h"
#include "base/log/log.h"
#include "revision.h"
#include "tools/log/logger.h"

namespace tools::cmd {

// The flag set writes through these addresses, so the object must outlive parsing.
void TopFlags::Define(base::flag::FlagSet& top) {
  top.BoolVar(&verbose, "verbose", false, "set verbose mode");
  top.BoolVar(&version, "version", false, "output version");
}

int RunTool(int argc, char** argv, const RegisterHook& register_commands, const PrepareHook& prepare) {
  base::flag::FlagSet top(base::subcommands::ProgramName(argc > 0 ? argv[0] : ""), base::flag::kExitOnError);
  TopFlags flags;
  flags.Define(top);

  base::subcommands::Commander commander(top.Name(), &top, std::cout, std::cerr);
  commander.RegisterBuiltins();
  register_commands(commander);

  if (auto status = base::subcommands::ParseTopLevel(commander, top, argc, argv)) return *status;

  if (flags.version) {
    std::cout << "revision: " << MORVA_REVISION << std::endl;
    return 0;
  }
  if (flags.verbose) tools::log::SetLogLevel(base::log::Level::kDebug);

  prepare(commander.AsksForHelp(top.Args()));
  const auto status = commander.Execute(base::Context::Background(), top.Args());
  std::cout.flush();
  return static_cast<int>(status);
}

}  // namespace tools::cmd
