#include "tools/cmd/vaultine/program.h"

#include "tools/cmd/vaultine/decrypt.h"
#include "tools/cmd/vaultine/encrypt.h"
#include "tools/log/logger.h"

namespace tools::cmd::vaultine {

base::program::Commands ProgramCommands() {
  return {
      NewEncryptCommand(),
      NewDecryptCommand(),
  };
}

base::program::Program MakeProgram() {
  return {.commands = ProgramCommands(), .manual = &ProgramManual(), .set_log_level = tools::log::SetLogLevel};
}

const base::clidoc::Manual& ProgramManual() {
  static const base::clidoc::Manual kManual{
      .summary = "encrypt and decrypt passwords for the morva server's password-retention settings",
      .description =
          "vaultine encrypts a password, or decrypts an encrypted one, with a shared passphrase, in the formats "
          "that the server's password-retention settings name. It reads no environment variable, uses no network "
          "and writes no file: the result goes to standard output.",
      .environment = {},
      .exit_status = base::clidoc::StandardExitStatus(),
      .files = {},
      .examples =
          {
              {"Encrypt a password with the key and stretch of a password-retention attribute, for the settings "
               "file, and check that it decrypts",
               "vaultine encrypt -algorithm AES256GCM -key \"$KEY\" -stretch 1000 -value 's3cret-Pass'\n"
               "vaultine decrypt -algorithm AES256GCM -key \"$KEY\" -stretch 1000 -value '<the encrypted text>'"},
          },
  };
  return kManual;
}

}  // namespace tools::cmd::vaultine
