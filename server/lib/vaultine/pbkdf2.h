// PBKDF2 with HMAC-SHA-256 (RFC 8018). The iteration count is 64-bit so that
// any stretch a caller can name is honoured rather than truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/core/error.h"

namespace server::lib::vaultine {

// Writes `out_len` derived bytes to `out`. `iterations` must be at least 1.
base::Result<void> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint64_t iterations,
                                unsigned char* out, size_t out_len);

}  // namespace server::lib::vaultine
