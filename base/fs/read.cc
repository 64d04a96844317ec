#include "base/fs/read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs/errno.h"

namespace base::fs {

namespace {

base::Error TooLarge(const std::string& path, SizeCap cap) {
  return base::Error("read " + path + ": " + std::string(cap.what) + " larger than " + std::to_string(cap.max) +
                     " bytes");
}

// Reads `fd` to its end; more than the cap, when given, fails.
base::Result<std::string> ReadAll(int fd, const std::string& path, const SizeCap* cap = nullptr) {
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = ReadSome(fd, buf, sizeof buf, path);
    if (!n) return base::Fail(n.error());
    if (*n == 0) break;
    if (cap != nullptr && out.size() + *n > cap->max) return base::Fail(TooLarge(path, *cap));
    out.append(buf, *n);
  }
  return out;
}

base::Error NotRegular(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return PathError("open", path, EISDIR);
  return base::Error("open " + path + ": not a regular file");
}

// Reads a descriptor that may be non-blocking to its end, looking at `ctx`
// at least every 200 ms.
base::Result<std::string> ReadAllWhile(const base::Context& ctx, int fd, const std::string& path, SizeCap cap) {
  std::string body;
  char buf[65536];
  for (;;) {
    if (auto err = ctx.Err(); !err) return base::Fail(err.error());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 200);
    if (ready < 0 && errno != EINTR) return base::Fail(PathError("read", path, errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return base::Fail(PathError("read", path, errno));
    }
    if (n == 0) return body;
    if (body.size() + static_cast<size_t>(n) > cap.max) return base::Fail(TooLarge(path, cap));
    body.append(buf, static_cast<size_t>(n));
  }
}

// ReadFileOrPipe of an open descriptor; sockets only when `socket_ok`.
base::Result<std::string> ReadOpen(const base::Context& ctx, int fd, const std::string& path, SizeCap cap,
                                   bool socket_ok) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::Fail(PathError("stat", path, errno));
  const bool readable = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || (socket_ok && S_ISSOCK(st.st_mode));
  if (!readable) {
    if (S_ISDIR(st.st_mode)) return base::Fail(PathError("read", path, EISDIR));
    return base::Fail("read " + path + ": not a regular file or a pipe");
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > cap.max) return base::Fail(TooLarge(path, cap));
  return ReadAllWhile(ctx, fd, path, cap);
}

}  // namespace

base::Result<std::string> ReadFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return base::Fail(PathError("open", path, errno));
  return ReadAll(fd.Get(), path);
}

std::string EntryKind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "regular file";
    case S_IFDIR:
      return "directory";
    case S_IFLNK:
      return "symbolic link";
    case S_IFCHR:
      return "character device";
    case S_IFBLK:
      return "block device";
    case S_IFIFO:
      return "named pipe";
    case S_IFSOCK:
      return "socket";
  }
  return "file of unknown type";
}

base::Result<Fd> OpenRegularAt(int dirfd, const std::string& name, const std::string& path, RegularOpen how,
                               struct stat* st) {
  struct stat first {};
  if (::fstatat(dirfd, name.c_str(), &first, how.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return base::Fail(PathError("open", path, errno));
  }
  if (!S_ISREG(first.st_mode)) {
    if (how.name_kind) return base::Fail("open " + path + ": not a regular file (" + EntryKind(first.st_mode) + ")");
    return base::Fail(NotRegular(path, first));
  }
  // Non-blocking, in case the path was replaced since: a FIFO must not hold
  // the open. The descriptor blocks again once it is known to be a file.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (how.follow ? 0 : O_NOFOLLOW);
  Fd fd(::openat(dirfd, name.c_str(), flags));
  if (!fd.Valid()) return base::Fail(PathError("open", path, errno));
  struct stat now {};
  if (::fstat(fd.Get(), &now) != 0) {
    if (how.name_kind) return base::Fail(PathError("stat", path, errno));
    return base::Fail(NotRegular(path, first));
  }
  if (!how.name_kind && !S_ISREG(now.st_mode)) return base::Fail(NotRegular(path, now));
  if (how.name_kind && (!S_ISREG(now.st_mode) || now.st_ino != first.st_ino || now.st_dev != first.st_dev)) {
    return base::Fail("open " + path + ": replaced while being opened");
  }
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  if (st != nullptr) *st = now;
  return fd;
}

base::Result<Fd> OpenRegularFile(const std::string& path) { return OpenRegularAt(AT_FDCWD, path, path, {}); }

base::Result<std::string> ReadRegularFile(const std::string& path) {
  auto fd = OpenRegularFile(path);
  if (!fd) return base::Fail(fd.error());
  return ReadAll(fd->Get(), path);
}

base::Result<std::string> ReadRegularFile(const std::string& path, SizeCap cap) {
  auto fd = OpenRegularFile(path);
  if (!fd) return base::Fail(fd.error());
  struct stat st {};
  if (fstat(fd->Get(), &st) != 0) return base::Fail(PathError("stat", path, errno));
  if (static_cast<uint64_t>(st.st_size) > cap.max) return base::Fail(TooLarge(path, cap));
  return ReadAll(fd->Get(), path, &cap);
}

base::Result<std::string> ReadFileOrPipe(const base::Context& ctx, const std::string& path, SizeCap cap) {
  // Non-blocking, so that opening a pipe nobody writes to does not hang.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return base::Fail(PathError("open", path, errno));
  return ReadOpen(ctx, fd.Get(), path, cap, false);
}

base::Result<std::string> ReadStdin(const base::Context& ctx, SizeCap cap) {
  return ReadOpen(ctx, 0, "/dev/stdin", cap, true);
}

}  // namespace base::fs
