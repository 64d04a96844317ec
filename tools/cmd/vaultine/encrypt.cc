/*
 * Builds the encrypt command: CryptCommand supplies flags and checks, the library's Encrypt the
 * operation.
 */
#include "tools/cmd/vaultine/encrypt.h"

#include "server/lib/vaultine/vaultine.h"

namespace tools::cmd::vaultine {

base::program::Command EncryptCommand() {
  return CryptCommand("encrypt", "encrypt a plain text", "plain text to encrypt", server::lib::vaultine::Encrypt);
}

}  // namespace tools::cmd::vaultine
