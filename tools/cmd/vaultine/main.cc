// vaultine: encrypts and decrypts passwords in the formats of the server's
// password-retention settings.
#include "base/log/log.h"
#include "base/program/program.h"
#include "tools/cmd/vaultine/program.h"

int main(int argc, char** argv) {
  auto program = tools::cmd::vaultine::MakeProgram();
  program.prepare = [](const base::program::TopFlags&) -> base::Result<void> {
    base::log::Debug("set verbose mode");
    return {};
  };
  return base::program::Run(argc, argv, program);
}
