// Progress of long work on one line of standard error, redrawn in place and
// erased when done. Drawn only when standard error is a terminal, and not at
// all when NO_PROGRESS is set (to anything) or TERM is "dumb": output that
// is redirected never holds it. Log lines written meanwhile erase the line
// first and redraw it after themselves, so they stay exactly as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/chrono.h"

namespace base::log {

enum class ProgressUnit { kBytes, kItems };

class Progress {
 public:
  // "label: 12.5 MiB of 1.0 GiB (1%)"; total 0 when unknown. fd is where
  // the line goes (standard error; another descriptor in tests).
  Progress(std::string label, uint64_t total, ProgressUnit unit, int fd = 2);
  ~Progress();  // Done()
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether the line is drawn at all.
  bool Enabled() const { return enabled_; }
  // Counts n more done; redraws at most ten times a second.
  void Add(uint64_t n);
  // What has been counted since the start of the stage.
  uint64_t Count() const { return done_; }
  // Starts a new stage with its own label and total.
  void Restart(std::string label, uint64_t total);
  // Erases the line; later calls do nothing.
  void Done();

 private:
  void Draw(bool force);

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  ProgressUnit unit_;
  int fd_;
  bool enabled_;
  std::chrono::steady_clock::time_point last_draw_{};
};

// Whether a progress line may be drawn on fd: a terminal, NO_PROGRESS
// unset, TERM not "dumb".
bool ProgressWanted(int fd);

// "0 B", "512 B", "1.5 KiB", "12.5 MiB", "1.0 GiB".
std::string HumanBytes(uint64_t n);

// For the log sink, around the write of a log line: erases the progress
// line drawn on fd, if any, and draws it again when it goes; no progress
// line is drawn meanwhile. Does nothing without one.
class ProgressHidden {
 public:
  explicit ProgressHidden(int fd);
  ~ProgressHidden();
  ProgressHidden(const ProgressHidden&) = delete;
  ProgressHidden& operator=(const ProgressHidden&) = delete;

 private:
  int fd_;
};

}  // namespace base::log
