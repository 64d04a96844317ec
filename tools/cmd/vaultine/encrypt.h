#pragma once

#include <memory>

#include "tools/cmd/vaultine/crypt.h"

namespace tools::cmd::vaultine {

// `vaultine encrypt`: a plain text to a value of the chosen format.
std::shared_ptr<cryptCommand> NewEncryptCommand();

}  // namespace tools::cmd::vaultine
