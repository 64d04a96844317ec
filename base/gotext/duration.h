// Durations with Go's text forms: "1m30s", "152.3ms", "2µs", "0s".
#pragma once

#include <string>
#include <string_view>

#include "base/core/chrono.h"
#include "base/core/error.h"

namespace base {

using Duration = std::chrono::nanoseconds;

// Go's time.Duration.String: "0s", "1ns", "1.5µs", "152.3ms", "1m30s", "-2h0m0s".
std::string FormatDuration(Duration d);

// Go's time.ParseDuration: one or more decimal numbers each with a unit
// (ns, us, µs, μs, ms, s, m, h), optionally signed; "0" alone is allowed.
// Errors as Go: `time: invalid duration "x"`, `time: missing unit in duration "2"`,
// `time: unknown unit "d" in duration "3d"`.
Result<Duration> ParseDuration(std::string_view s);

}  // namespace base
