/*
 * Keeps a single progress line on a terminal and lets log lines pass through it. Draw replaces the
 * line and records its descriptor and text in a shared Screen; ProgressHidden uses that record to
 * erase the line and later redraw it. One mutex covers both the record and the terminal writes. A
 * Progress object's own counters are not locked, so one object must not be used from several
 * threads at once.
 */
#include "base/log/progress.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/fs/eintr.h"

namespace base::log {

namespace {

// The one line on screen: shared with the log sink, which must erase it
// before writing and redraw it after.
struct Screen {
  std::mutex mu;
  int fd = -1;       // where the line is, -1 when none
  std::string text;  // what it says
};

// Never destroyed: another thread may still log while the process exits.
Screen& TheScreen() {
  static Screen* s = new Screen;
  return *s;
}

// A write may take only part of the text, so the rest is retried. Errors are dropped: a lost
// progress line must not disturb the work.
void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = base::fs::RetryEintr([&] { return ::write(fd, s.data(), s.size()); });
    if (n < 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// Back to the first column, then clear to the end of the line.
constexpr std::string_view kErase = "\r\x1b[K";

}  // namespace

bool ProgressWanted(int fd) {
  if (std::getenv("NO_PROGRESS") != nullptr) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(fd) == 1;
}

std::string HumanBytes(uint64_t n) {
  if (n < 1024) return std::to_string(n) + " B";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double v = static_cast<double>(n) / 1024;
  size_t u = 0;
  // Stops at PiB, so larger amounts just get a bigger number: 2048 PiB stays in PiB.
  while (v >= 1024 && u + 1 < std::size(units)) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

Progress::Progress(std::string label, uint64_t total, ProgressUnit unit, int fd)
    : label_(std::move(label)), total_(total), unit_(unit), fd_(fd), enabled_(ProgressWanted(fd)) {
  Draw(true);
}

Progress::~Progress() { Done(); }

void Progress::Add(uint64_t n) {
  done_ += n;
  Draw(false);
}

void Progress::Restart(std::string label, uint64_t total) {
  label_ = std::move(label);
  total_ = total;
  done_ = 0;
  Draw(true);
}

void Progress::Done() {
  if (!enabled_) return;
  enabled_ = false;
  Screen& s = TheScreen();
  std::lock_guard lock(s.mu);
  if (s.fd == fd_) {
    WriteAll(fd_, kErase);
    s.fd = -1;
    s.text.clear();
  }
}

void Progress::Draw(bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A new stage passes force, so its label shows at once.
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  auto amount = [this](uint64_t v) { return unit_ == ProgressUnit::kBytes ? HumanBytes(v) : std::to_string(v); };
  std::string text = label_ + ": " + amount(done_);
  if (total_ > 0) {
    // Only the percentage is capped: 12 items of 10 read "12 of 10 (100%)".
    const uint64_t shown = done_ > total_ ? total_ : done_;
    text += " of " + amount(total_) + " (" + std::to_string(shown * 100 / total_) + "%)";
  }
  Screen& s = TheScreen();
  std::lock_guard lock(s.mu);
  s.fd = fd_;
  s.text = text;
  WriteAll(fd_, std::string(kErase) + text);
}

ProgressHidden::ProgressHidden(int fd) : fd_(fd) {
  Screen& s = TheScreen();
  // Held until the destructor, so the same thread must end this object and must not draw or finish
  // an enabled Progress in between, or it would deadlock.
  s.mu.lock();
  if (s.fd == fd_) WriteAll(fd_, kErase);
}

ProgressHidden::~ProgressHidden() {
  Screen& s = TheScreen();
  if (s.fd == fd_) WriteAll(fd_, s.text);
  s.mu.unlock();
}

}  // namespace base::log
