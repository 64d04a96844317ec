/*
 * Builds the decrypt command by handing its texts and the library's Decrypt to the shared
 * CryptCommand.
 */
#include "tools/cmd/vaultine/decrypt.h"

#include "server/lib/vaultine/vaultine.h"

namespace tools::cmd::vaultine {

base::program::Command DecryptCommand() {
  return CryptCommand("decrypt", "decrypt an encrypted value", "encrypted value to decrypt",
                      server::lib::vaultine::Decrypt);
}

}  // namespace tools::cmd::vaultine
