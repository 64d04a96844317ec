// OpenSSL reports failures through a per-thread queue; this turns the queue
// into an error value and leaves it empty for the next call.
#pragma once

#include <string_view>

#include "base/core/error.h"

namespace server::lib::vaultine {

// The oldest queued OpenSSL error, or `fallback` when the queue is empty.
base::Error SslError(std::string_view fallback);

}  // namespace server::lib::vaultine
