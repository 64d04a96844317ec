#include "server/config/mode.h"

#include <cstdlib>
#include <string>

#include "base/log/log.h"

namespace server::config {

bool isMode(std::string_view mode) {
  const char* v = std::getenv("MORVA_ENV");
  if (v == nullptr || std::string_view(v) != mode) return false;
  base::log::Debug("current environment", {{"MORVA_ENV", std::string(mode)}});
  return true;
}

}  // namespace server::config
