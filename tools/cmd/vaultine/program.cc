/*
 * Assembles the vaultine program from its two commands, its manual and its log-level setter.
 * ProgramCommands builds the table anew on each call, while ProgramManual hands out one shared
 * object. MakeProgram combines them and sets a five-second signal grace; main then adds its
 * prepare step and runs the result.
 */
#include "tools/cmd/vaultine/program.h"

#include "base/core/chrono.h"

#include "tools/cmd/vaultine/decrypt.h"
#include "tools/cmd/vaultine/encrypt.h"
#include "tools/log/logger.h"

namespace tools::cmd::vaultine {

// Each call gives commands with flag records of their own, so values parsed through one table do
// not show in another.
base::program::Commands ProgramCommands() {
  return {
      EncryptCommand(),
      DecryptCommand(),
  };
}

// The record keeps the manual's address, so ProgramManual must go on returning an object that
// outlives the program.
base::program::Program MakeProgram() {
  // SIGINT and SIGTERM end a wait for a file or standard input.
  return {.commands = ProgramCommands(),
          .manual = &ProgramManual(),
          .set_log_level = tools::log::SetLogLevel,
          .signal_grace = std::chrono::seconds(5)};
}

const base::clidoc::Manual& ProgramManual() {
  // A function-local static is initialised once, on first use, and lasts until exit. Its text
  // repeats behaviour coded in crypt.cc, such as the removal of one line end, and must change with
  // it.
  static const base::clidoc::Manual kManual{
      .summary = "encrypt and decrypt passwords for the morva server's password-retention settings",
      .description =
          "vaultine encrypts a password, or decrypts an encrypted one, with a shared passphrase, in the formats "
          "that the server's password-retention settings name. It reads no environment variable, uses no network "
          "and writes no file: the result goes to standard output. The passphrase and the value can be read from "
          "files or standard input (-key-file, -value-file) instead of the command line, where every user of the "
          "host sees them; one line end at the end of such a file is not part of the secret.",
      .environment = {},
      .exit_status = base::clidoc::StandardExitStatus(),
      .files = {},
      .examples =
          {
              {"Encrypt a password with the key and stretch of a password-retention attribute, for the settings "
               "file, and check that it decrypts",
               "vaultine encrypt -algorithm AES256GCM -key \"$KEY\" -stretch 1000 -value 's3cret-Pass'\n"
               "vaultine decrypt -algorithm AES256GCM -key \"$KEY\" -stretch 1000 -value '<the encrypted text>'"},
              {"The same with the passphrase kept in an owner-only file and the password given on standard input "
               "(printf is built into the shell), so that neither shows in the process list",
               "printf '%s\\n' \"$PASSWORD\" | vaultine encrypt -key-file ~/.vaultine-key -stretch 1000 -value-file -"},
          },
  };
  return kManual;
}

}  // namespace tools::cmd::vaultine
