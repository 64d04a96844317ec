#include "base/fs/fd.h"

#include <unistd.h>

#include <cerrno>

#include "base/fs/errno.h"

namespace base::fs {

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

base::Result<void> Fd::Close(std::string_view path) {
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return base::Fail(PathError("close", path, errno));
  return {};
}

base::Result<void> WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(PathError("write", path, errno));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace base::fs
