#include "base/fs/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/fs/errno.h"
#include "base/fs/path.h"

namespace base::fs {

namespace {

// Where the symbolic links of a path's last element lead.
struct LinkChain {
  std::string target;     // the path named once every link is followed
  std::string last_link;  // the last link followed; `path` when none
};

// Whether the kernel's protected_symlinks rule lets this process follow
// the link `link` (lstat'ed as `st`): the link is our own, or it does not
// stand in a world-writable sticky directory, or it belongs to that
// directory's owner. `path` is the path as given, for the error.
base::Result<void> MayFollow(const std::string& path, const std::string& link, const struct stat& st) {
  if (st.st_uid == ::geteuid()) return {};
  const std::string dir = DirOf(link);
  struct stat dir_st {};
  if (::stat(dir.c_str(), &dir_st) != 0) return base::Fail(PathError("stat", dir, errno));
  if ((dir_st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return {};
  if (dir_st.st_uid == st.st_uid) return {};
  std::string text = "open " + path + ": refusing to follow ";
  text += link == path ? "a symbolic link" : "the symbolic link " + link;
  text += " owned by uid " + std::to_string(st.st_uid) + " in the world-writable sticky directory " + dir;
  return base::Fail(text);
}

// The symbolic links of `path`'s last element followed, each only as
// MayFollow allows. A dangling link gives the path it names; a loop gives
// ELOOP's error.
base::Result<LinkChain> FollowLinks(const std::string& path) {
  LinkChain chain{path, path};
  for (int hops = 0; hops < 40; ++hops) {
    const std::string& p = chain.target;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return chain;
    if (auto ok = MayFollow(path, p, st); !ok) return base::Fail(ok.error());
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return chain;
    link.resize(static_cast<size_t>(n));
    std::string next = link.front() == '/' ? link : DirOf(p) + "/" + link;
    chain.last_link = p;
    chain.target = std::move(next);
  }
  return base::Fail(PathError("open", path, ELOOP));
}

}  // namespace

base::Result<void> ReplacingFile::Open(const std::string& path, mode_t mode) {
  path_ = path;
  auto chain = FollowLinks(path);
  if (!chain) return base::Fail(chain.error());
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Fail(PathError("open", path, EISDIR));
    if (!S_ISREG(st.st_mode)) {
      // Opened where the checked links lead, never through a link put in
      // their place since. A link of /proc naming an open pipe or socket
      // leads to no path: that link itself is opened. Non-blocking, so
      // that a FIFO without a reader fails instead of waiting; the writes
      // block again.
      struct stat end {};
      const bool reached = ::lstat(chain->target.c_str(), &end) == 0;
      const std::string& at = reached ? chain->target : chain->last_link;
      const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (reached ? O_NOFOLLOW : 0);
      fd_ = Fd(::open(at.c_str(), flags));
      if (!fd_.Valid()) return base::Fail(PathError("open", path, errno));
      ::fcntl(fd_.Get(), F_SETFL, ::fcntl(fd_.Get(), F_GETFL) & ~O_NONBLOCK);
      in_place_ = true;
      return {};
    }
  }
  target_ = chain->target;
  return tmp_.Create(DirOf(target_) + "/." + std::string(BaseOf(target_)) + ".tmp-XXXXXX", path, mode);
}

base::Result<void> ReplacingFile::Write(std::string_view data) {
  return WriteAll(in_place_ ? fd_.Get() : tmp_.Get(), data, path_);
}

base::Result<void> ReplacingFile::Commit() {
  if (in_place_) {
    const int fd = fd_.Release();
    if (::close(fd) != 0 && errno != EINTR) return base::Fail(PathError("close", path_, errno));
    return {};
  }
  if (auto synced = tmp_.Sync(path_); !synced) return synced;
  if (auto closed = tmp_.Close(path_); !closed) return closed;
  if (const int err = tmp_.Rename(target_); err != 0) {
    kept_ = tmp_.Keep();
    return base::Fail("rename " + kept_ + " " + target_ + ": " + ErrnoText(err));
  }
  return {};
}

void ReplacingFile::Discard() {
  fd_.Reset();
  tmp_.Remove();
}

base::Result<void> NewFile::Create(std::string pattern, std::string_view shown, std::optional<mode_t> mode) {
  Remove();
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.Valid()) return base::Fail(PathError("open", shown, errno));
  name_ = std::move(pattern);
  fd_ = std::move(fd);
  if (mode && ::fchmod(fd_.Get(), *mode) != 0) {
    auto err = PathError("chmod", name_, errno);
    Remove();
    return base::Fail(err);
  }
  return {};
}

base::Result<void> NewFile::Sync(std::string_view shown) {
  if (::fsync(fd_.Get()) != 0) return base::Fail(PathError("sync", shown, errno));
  return {};
}

base::Result<void> NewFile::Close(std::string_view shown) { return fd_.Close(shown); }

int NewFile::Rename(const std::string& target) {
  if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
  fd_.Reset();
  name_.clear();
  return 0;
}

std::string NewFile::Keep() {
  fd_.Reset();
  return std::exchange(name_, std::string());
}

void NewFile::Remove() {
  fd_.Reset();
  if (!name_.empty()) ::unlink(name_.c_str());
  name_.clear();
}

}  // namespace base::fs
