/*
 * Implements the descriptor owner and thin wrappers around system calls that turn a failure into
 * an error naming the operation and path. Reads and writes go through RetryEintr.
 */
#include "base/fs/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs/eintr.h"
#include "base/fs/errno.h"

namespace base::fs {

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

base::Result<void> Fd::Close(std::string_view path) {
  // Ownership ends before close is called, so even after a failure the destructor does not close
  // the same number again.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return base::Fail(PathError("close", path, errno));
  return {};
}

base::Result<void> WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    const ssize_t n = RetryEintr([&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) return base::Fail(PathError("write", path, errno));
    // A write may take only part: after 3 of 10 bytes, the loop goes on with the other 7.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Result<size_t> ReadSome(int fd, char* buf, size_t n, std::string_view path) {
  const ssize_t got = RetryEintr([&] { return ::read(fd, buf, n); });
  if (got < 0) return base::Fail(PathError("read", path, errno));
  return static_cast<size_t>(got);
}

base::Result<void> Chmod(int fd, mode_t mode, std::string_view path) {
  if (::fchmod(fd, mode) != 0) return base::Fail(PathError("chmod", path, errno));
  return {};
}

Fd OpenDevNull(int flags) { return Fd(::open("/dev/null", flags)); }

void AdviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace base::fs
