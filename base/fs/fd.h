// The owner of an open file descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/core/error.h"

namespace base::fs {

// Closes its descriptor on every way out unless released or closed first.
// A negative value (no descriptor, or AT_FDCWD) is never closed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now, dropping any error of close(2).
  void Reset();
  // Closes now and reports a failure of close(2) as "close <path>: ...".
  base::Result<void> Close(std::string_view path);

 private:
  int fd_;
};

// Writes all of `data` to `fd`, retrying interrupted and partial writes; a
// failure gives "write <path>: <errno text>".
base::Result<void> WriteAll(int fd, std::string_view data, std::string_view path);

// /dev/null opened with `flags` (O_RDONLY or O_WRONLY), not close-on-exec:
// what stands in for a missing standard descriptor.
Fd OpenDevNull(int flags);

// Reads up to `n` bytes of `fd` into `buf`, retrying an interrupted read:
// the count read, zero at the end, or "read <path>: <errno text>".
base::Result<size_t> ReadSome(int fd, char* buf, size_t n, std::string_view path);

// Sets the permission bits of an open file: "chmod <path>: ..." on failure.
base::Result<void> Chmod(int fd, mode_t mode, std::string_view path);

// Tells the kernel that `fd` will be read from start to end (a hint only).
void AdviseSequential(int fd);

}  // namespace base::fs
