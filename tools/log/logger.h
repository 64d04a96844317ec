// The logger set-up of kestrap, tenvey, wharfie and vaultine: the process
// text logger on standard error (installed before main runs) whose level
// follows the process level.
#pragma once

#include "base/log/log.h"

namespace tools::log {

// Stores the process level, then logs INFO "set log level" with the
// attribute level=<name>; the record shows only when the new level allows
// INFO.
void SetLogLevel(base::log::Level level);

}  // namespace tools::log
