// The kinds of change a job message announces ("UserAdded" and the like).
#pragma once

#include <string>

namespace server::core::operation {

// An operation type, written as its name.
using Type = std::string;

inline constexpr const char* kUserAdded = "UserAdded";

}  // namespace server::core::operation
