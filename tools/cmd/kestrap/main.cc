// kestrap: packs the log files of the compose stack's containers into one
// .tar.gz archive.
#include "base/log/log.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/kestrap/program.h"
#include "tools/config/deployment.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  tools::config::Deployment settings;
  return RunTool(
      argc, argv, [&](base::subcommands::Commander& c) { kestrap::RegisterCommands(c, settings); },
      [](bool) { base::log::Debug("set verbose mode"); });
}
