// Address ranges in CIDR notation, as system-setting sections allow them.
#pragma once

#include <string_view>

#include "base/core/error.h"

namespace server::core::setting::system {

// Parses "address/prefix" (IPv4 or IPv6); `invalid CIDR address: <text>`.
base::Result<void> ParseCIDR(std::string_view text);

}  // namespace server::core::setting::system
