// Salts and nonces come from OpenSSL's generator, which is seeded from and
// reseeded by the operating system's secure random source.
#pragma once

#include <cstddef>
#include <string>

#include "base/core/error.h"

namespace server::lib::vaultine {

base::Result<std::string> ReadRandom(size_t n);

}  // namespace server::lib::vaultine
