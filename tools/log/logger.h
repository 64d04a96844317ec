// The logger set-up of kestrap, tenvey, wharfie and vaultine: the process
// text logger on standard error (installed before main runs) whose level
// follows the process level.
#pragma once

#include <source_location>

#include "base/core/error.h"
#include "base/log/log.h"

namespace tools::log {

// Stores the process level, then logs INFO "set log level" with the
// attribute level=<name>; the record shows only when the new level allows
// INFO.
void SetLogLevel(base::log::Level level);

// One ERROR record with the error's text as its message, then exit status 1
// at once; the caller's pending clean-up does not run.
[[noreturn]] void ErrorExit(const base::Error& err, std::source_location loc = std::source_location::current());

}  // namespace tools::log
