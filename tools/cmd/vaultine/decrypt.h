#pragma once

#include <memory>

#include "tools/cmd/vaultine/crypt.h"

namespace tools::cmd::vaultine {

// `vaultine decrypt`: a value of the chosen format back to its plain text.
std::shared_ptr<cryptCommand> NewDecryptCommand();

}  // namespace tools::cmd::vaultine
