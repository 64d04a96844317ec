#include "tools/cmd/vaultine/encrypt.h"

#include "server/lib/vaultine/vaultine.h"

namespace tools::cmd::vaultine {

std::shared_ptr<cryptCommand> NewEncryptCommand() {
  return std::make_shared<cryptCommand>("encrypt", "encrypt a plain text", "plain text to encrypt",
                                        server::lib::vaultine::Encrypt);
}

}  // namespace tools::cmd::vaultine
