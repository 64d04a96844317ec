#pragma once

#include <string_view>

namespace server::config {

// True when MORVA_ENV equals mode exactly; then also logs at Debug
// "current environment" with MORVA_ENV=mode.
bool isMode(std::string_view mode);

}  // namespace server::config
