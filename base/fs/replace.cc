#include "base/fs/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/fs/errno.h"
#include "base/fs/path.h"

namespace base::fs {

namespace {

// `path` with the symbolic links of its last element followed. A dangling
// link gives the path it names; a loop gives ELOOP's error.
base::Result<std::string> FollowLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return p;
    link.resize(static_cast<size_t>(n));
    p = link.front() == '/' ? link : DirOf(p) + "/" + link;
  }
  return base::Fail(PathError("open", path, ELOOP));
}

}  // namespace

base::Result<void> ReplacingFile::Open(const std::string& path, mode_t mode) {
  path_ = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Fail(PathError("open", path, EISDIR));
    if (!S_ISREG(st.st_mode)) {
      // Non-blocking, so that a FIFO without a reader fails instead of
      // waiting; the writes block again.
      fd_ = Fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      if (!fd_.Valid()) return base::Fail(PathError("open", path, errno));
      ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
      in_place_ = true;
      return {};
    }
  }
  auto target = FollowLinks(path);
  if (!target) return base::Fail(target.error());
  target_ = *target;
  tmp_ = DirOf(target_) + "/." + std::string(BaseOf(target_)) + ".tmp-XXXXXX";
  fd_ = Fd(::mkostemp(tmp_.data(), O_CLOEXEC));
  if (!fd_.Valid()) {
    const int err = errno;
    tmp_.clear();
    return base::Fail(PathError("open", path, err));
  }
  if (::fchmod(fd_.get(), mode) != 0) return base::Fail(PathError("chmod", tmp_, errno));
  return {};
}

base::Result<void> ReplacingFile::Write(std::string_view data) { return WriteAll(fd_.get(), data, path_); }

base::Result<void> ReplacingFile::Commit() {
  if (in_place_) {
    const int fd = fd_.Release();
    if (::close(fd) != 0 && errno != EINTR) return base::Fail(PathError("close", path_, errno));
    return {};
  }
  if (::fsync(fd_.get()) != 0) return base::Fail(PathError("sync", path_, errno));
  if (auto closed = fd_.Close(path_); !closed) return closed;
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    kept_ = std::exchange(tmp_, std::string());
    return base::Fail("rename " + kept_ + " " + target_ + ": " + ErrnoText(err));
  }
  tmp_.clear();
  return {};
}

void ReplacingFile::Discard() {
  fd_.Reset();
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
}

}  // namespace base::fs
