#include <string>

#include "base/log/log.h"

namespace base::log {

std::string LevelName(Level l) {
  const int v = static_cast<int>(l);
  // Levels between the named ones are shown relative to the one below them.
  auto name = [](const char* base, int delta) {
    std::string s(base);
    if (delta > 0) s += '+';
    if (delta != 0) s += std::to_string(delta);
    return s;
  };
  if (v < static_cast<int>(Level::kInfo)) return name("DEBUG", v - static_cast<int>(Level::kDebug));
  if (v < static_cast<int>(Level::kWarn)) return name("INFO", v);
  if (v < static_cast<int>(Level::kError)) return name("WARN", v - static_cast<int>(Level::kWarn));
  return name("ERROR", v - static_cast<int>(Level::kError));
}

LevelVar& ProcessLevel() {
  static LevelVar level;
  return level;
}

}  // namespace base::log
