#pragma once

#include "tools/cmd/vaultine/crypt.h"

namespace tools::cmd::vaultine {

// `vaultine encrypt`: a plain text to a value of the chosen format.
base::program::Command EncryptCommand();

}  // namespace tools::cmd::vaultine
