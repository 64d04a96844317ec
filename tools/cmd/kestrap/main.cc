// kestrap: packs the log files of the compose stack's containers into one
// .tar.gz archive.
#include "base/core/context.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "tools/cmd/kestrap/program.h"

int main(int argc, char** argv) {
  // Before any thread starts: the archive command ends its run cleanly on
  // SIGINT and SIGTERM.
  base::InstallSignalWatcher();
  auto program = tools::cmd::kestrap::MakeProgram();
  program.prepare = [](const base::program::TopFlags&) -> base::Result<void> {
    base::log::Debug("set verbose mode");
    return {};
  };
  return base::program::Run(argc, argv, program);
}
