// kestrap: packs the log files of the compose stack's containers into one
// .tar.gz archive.
#include "base/core/context.h"
#include "base/log/log.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/kestrap/program.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  // Before any thread starts: the archive command ends its run cleanly on
  // SIGINT and SIGTERM.
  base::InstallSignalWatcher();
  return RunTool(
      argc, argv, [](base::subcommands::Commander& c) { kestrap::RegisterCommands(c); },
      [](bool) { base::log::Debug("set verbose mode"); });
}
