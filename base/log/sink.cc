/*
 * Supplies the standard error sink, which writes each line in full while the progress line is
 * hidden.
 */
#include <cerrno>
#include <mutex>
#include <string_view>

#include <unistd.h>

#include "base/core/context.h"
#include "base/fs/eintr.h"
#include "base/log/log.h"
#include "base/log/progress.h"

namespace base::log {

Sink StderrSink() {
  return [](std::string_view line) {
    // One mutex for every copy of the sink, taken before the progress lock and released after it.
    static std::mutex mu;
    std::lock_guard lock(mu);
    const ProgressHidden hidden(STDERR_FILENO);
    while (!line.empty()) {
      const ssize_t n = base::fs::RetryEintr([&] { return ::write(STDERR_FILENO, line.data(), line.size()); });
      if (n < 0) {
        base::EndIfBrokenStandardPipe(errno);
        return;  // nowhere left to report a failing standard error
      }
      line.remove_prefix(static_cast<size_t>(n));
    }
  };
}

}  // namespace base::log
