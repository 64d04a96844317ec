/*
 * Stores the process log level, then reports it through the logger.
 */
#include "tools/log/logger.h"

namespace tools::log {

void SetLogLevel(base::log::Level level) {
  base::log::ProcessLevel().Set(level);
  base::log::Info("set log level", {{"level", base::log::LevelName(level)}});
}

}  // namespace tools::log
