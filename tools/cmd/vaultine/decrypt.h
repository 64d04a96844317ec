#pragma once

#include "tools/cmd/vaultine/crypt.h"

namespace tools::cmd::vaultine {

// `vaultine decrypt`: a value of the chosen format back to its plain text.
base::program::Command DecryptCommand();

}  // namespace tools::cmd::vaultine
