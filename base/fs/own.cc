/*
 * Creates, opens, lists and removes files and directories. Before it reuses, truncates or removes
 * an existing entry, it compares the entry's kind and owner with what Own expects, and Refusal
 * words the mismatch. Directory paths are walked one element at a time, each opened relative to
 * its parent's descriptor and without following symbolic links. Functions that take both a name
 * and a path use the name for the system call and the path only in messages.
 */
#include "base/fs/own.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "base/fs/errno.h"
#include "base/fs/read.h"

namespace base::fs {

// Given lstat data, a symbolic link fails this test whatever it points to, because its kind is
// S_IFLNK.
bool Own(const struct stat& st, mode_t want) { return (st.st_mode & S_IFMT) == want && st.st_uid == ::geteuid(); }

// Call it only after Own returned false: if the kind matches, the owner is taken to be the reason.
base::Error Refusal(const std::string& path, const struct stat& st, mode_t want) {
  if ((st.st_mode & S_IFMT) != want) return base::Error("refusing " + path + ": a " + EntryKind(st.st_mode));
  return base::Error("refusing " + path + ": owned by uid " + std::to_string(st.st_uid));
}

base::Result<struct stat> LstatAt(int dirfd, const std::string& name, const std::string& path) {
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return base::Fail(PathError("lstat", path, errno));
  return st;
}

base::Result<struct stat> Lstat(const std::string& path) { return LstatAt(AT_FDCWD, path, path); }

base::Result<struct stat> Stat(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::Fail(PathError("stat", path, errno));
  return st;
}

base::Result<Fd> OpenDirAt(int dirfd, const std::string& name, const std::string& path) {
  Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return base::Fail(PathError("open", path, errno));
  return fd;
}

base::Result<Fd> OpenOwnDir(int dirfd, const std::string& name, const std::string& path) {
  // At most two rounds: a missing directory is created in the first and opened in the second,
  // where a further ENOENT is an error.
  for (int attempt = 0;; ++attempt) {
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Valid()) {
      struct stat st {};
      if (::fstat(fd.Get(), &st) != 0) return base::Fail(PathError("stat", path, errno));
      if (!Own(st, S_IFDIR)) return base::Fail(Refusal(path, st, S_IFDIR));
      // The mask includes the set-id and sticky bits, so both 0755 and 01700 are reset to 0700.
      // Working on the descriptor changes the very directory that was just checked.
      if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.Get(), 0700) != 0) {
        return base::Fail(PathError("chmod", path, errno));
      }
      return fd;
    }
    if (errno != ENOENT || attempt > 0) {
      // Saved because fstatat may overwrite errno. The second look turns a plain open error, such
      // as that for a link or a file, into a refusal that names what is there.
      const int err = errno;
      struct stat st {};
      if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !Own(st, S_IFDIR)) {
        return base::Fail(Refusal(path, st, S_IFDIR));
      }
      return base::Fail(PathError("open", path, err));
    }
    // EEXIST means that someone else created the entry in between; the next round opens and checks
    // it like any other.
    if (::mkdirat(dirfd, name.c_str(), 0700) != 0 && errno != EEXIST) {
      return base::Fail(PathError("mkdir", path, errno));
    }
  }
}

base::Result<Fd> MakeOwnDirs(const std::string& destination) {
  Fd dir(AT_FDCWD);
  std::string path;
  size_t at = 0;
  // For "a//./b" the empty and "." elements are skipped, so a is opened, then b inside it, and
  // path ends as "a/b". With no slash left, at moves past the size and ends the loop.
  while (at <= destination.size()) {
    size_t slash = destination.find('/', at);
    if (slash == std::string::npos) slash = destination.size();
    const std::string element = destination.substr(at, slash - at);
    at = slash + 1;
    if (element.empty() || element == ".") continue;
    path += (path.empty() ? "" : "/") + element;
    auto next = OpenOwnDir(dir.Get() >= 0 ? dir.Get() : AT_FDCWD, element, path);
    if (!next) return base::Fail(next.error());
    // The assignment closes the parent, which is no longer needed once the child is open.
    dir = std::move(*next);
  }
  // A destination such as "" or "./" names no element; without this check the caller would get
  // AT_FDCWD instead of an open directory.
  if (path.empty()) return base::Fail(PathError("mkdir", destination, ENOENT));
  return dir;
}

namespace {

// The names of an open directory stream, which is closed.
base::Result<std::vector<std::string>> ReadNames(DIR* d, const std::string& dir, std::vector<bool>* is_dir) {
  std::vector<std::pair<std::string, bool>> entries;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared again after each entry because the fstatat below may set it.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir_entry = e->d_type == DT_DIR;
    // Some file systems do not report the type here, so it has to be looked up.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      dir_entry = ::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(name, dir_entry);
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return base::Fail(PathError("readdirent", dir, err));
  // Sorting the pairs keeps each flag with its name. Flags are appended to is_dir, so it must come
  // in empty for its indexes to match the names.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> names;
  for (auto& [n, isd] : entries) {
    names.push_back(n);
    if (is_dir) is_dir->push_back(isd);
  }
  return names;
}

}  // namespace

base::Result<std::vector<std::string>> ReadDirNames(int fd, const std::string& dir, std::vector<bool>* is_dir) {
  // closedir also closes the stream's descriptor; the duplicate keeps the caller's fd open.
  const int copy = ::dup(fd);
  DIR* d = copy < 0 ? nullptr : ::fdopendir(copy);
  if (d == nullptr) {
    const int err = errno;
    if (copy >= 0) ::close(copy);
    return base::Fail(PathError("open", dir, err));
  }
  return ReadNames(d, dir, is_dir);
}

base::Result<std::vector<std::string>> ReadDirNames(const std::string& dir, std::vector<bool>* is_dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return base::Fail(PathError("open", dir, errno));
  return ReadNames(d, dir, is_dir);
}

base::Result<Fd> CreateOwnFile(const std::string& path) {
  // O_EXCL separates a newly created file from one that already exists, which has to pass the
  // checks below first.
  Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.Valid() && errno == EEXIST) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return base::Fail(PathError("lstat", path, errno));
    if (!Own(st, S_IFREG)) return base::Fail(Refusal(path, st, S_IFREG));
    // O_TRUNC is left out so that nothing is cut before the identity check. O_NONBLOCK keeps the
    // open from waiting if a FIFO has taken the file's place.
    out = Fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    // Device and inode together identify a file, so a difference means the path now leads to
    // another one than lstat saw.
    if (out.Valid() && (::fstat(out.Get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)) {
      return base::Fail(base::Error("open " + path + ": replaced while being opened"));
    }
    if (out.Valid() && ::ftruncate(out.Get(), 0) != 0) return base::Fail(PathError("truncate", path, errno));
  }
  if (!out.Valid()) return base::Fail(PathError("open", path, errno));
  return out;
}

base::Result<void> RemoveOwnDir(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return base::Fail(PathError("lstat", path, errno));
  }
  // An entry of another kind or owner is left in place and still counts as success, as does a
  // missing one.
  if (!Own(st, S_IFDIR)) return {};
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return base::Fail(PathError("unlinkat", path, ec.value()));
  return {};
}

}  // namespace base::fs
