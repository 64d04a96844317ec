#include "tools/cmd/vaultine/decrypt.h"

#include "server/lib/vaultine/vaultine.h"

namespace tools::cmd::vaultine {

std::shared_ptr<cryptCommand> NewDecryptCommand() {
  return std::make_shared<cryptCommand>("decrypt", "decrypt an encrypted value", "encrypted value to decrypt",
                                        server::lib::vaultine::Decrypt);
}

}  // namespace tools::cmd::vaultine
