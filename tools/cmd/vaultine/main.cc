// vaultine: encrypts and decrypts passwords in the formats of the server's
// password-retention settings.
#include "base/log/log.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/vaultine/program.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  return RunTool(
      argc, argv, [](base::subcommands::Commander& c) { vaultine::RegisterCommands(c); },
      [](bool) { base::log::Debug("set verbose mode"); });
}
