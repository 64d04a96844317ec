// Shared by the value types' unit tests.
#pragma once

#include <string>

#include "base/json/json.h"

namespace server::core::setting::system {

// Decodes `json` into `out` and returns the error text ("" on success).
template <class T>
std::string DecodeError(const std::string& json, T& out) {
  auto r = base::json::Unmarshal(json, out);
  return r ? "" : r.error().Text();
}

}  // namespace server::core::setting::system
