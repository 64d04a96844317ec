#include "tools/log/logger.h"

namespace tools::log {

void SetLogLevel(base::log::Level level) {
  base::log::ProcessLevel().Set(level);
  base::log::Info("set log level", {{"level", base::log::LevelName(level)}});
}

void ErrorExit(const base::Error& err, std::source_location loc) { base::log::ErrorExit(err, loc); }

}  // namespace tools::log
