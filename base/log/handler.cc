/*
 * Formats each record before taking the lock, so the mutex covers just the sink call and lines go
 * out one at a time.
 */
#include "base/log/handler.h"

namespace base::log {

bool LineHandler::Enabled(Level level) const {
  const Level min = options_.level != nullptr ? options_.level->Get() : Level::kInfo;
  return static_cast<int>(level) >= static_cast<int>(min);
}

void LineHandler::Handle(const Record& record) {
  std::string line;
  Format(record, line);
  std::lock_guard lock(mu_);
  if (options_.sink) options_.sink(line);
}

}  // namespace base::log
