// Schedule types: a recurring schedule runs at an interval, a one-time
// schedule at its start time.
#pragma once

#include <string>

namespace server::core::schedule {

using Type = std::string;

inline constexpr const char* kRecurring = "recurring";
inline constexpr const char* kOnetime = "onetime";

}  // namespace server::core::schedule
