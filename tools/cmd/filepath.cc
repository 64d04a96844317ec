/*
 * Turns paths into cleaned or absolute text and reads whole files, reporting failed system calls
 * in one "operation path: reason" shape. AbsPath puts WorkingDir in front of a relative path and
 * hands the result to CleanPath, which DirOf uses as well; CleanPath itself works on the text
 * alone. ReadFile and ReadRegularFile share one read loop and differ in how the descriptor is
 * opened. Failures come back as results, so callers test them before using the value.
 */
#include "tools/cmd/filepath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tools::cmd {

std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

base::Error PathError(std::string_view op, std::string_view path, int err) {
  return base::Error(std::string(op) + " " + std::string(path) + ": " + ErrnoText(err));
}

namespace {

// Reads `fd` to its end and closes it.
base::Result<std::string> ReadAll(int fd, const std::string& path) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's error is saved first.
      const int err = errno;
      close(fd);
      return base::Fail(PathError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

base::Error NotRegular(const std::string& path, const struct stat& st) {
  // A directory can be opened read-only without an error, so EISDIR is supplied here by hand.
  if (S_ISDIR(st.st_mode)) return PathError("open", path, EISDIR);
  return base::Error("open " + path + ": not a regular file");
}

}  // namespace

base::Result<std::string> ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(PathError("open", path, errno));
  return ReadAll(fd, path);
}

base::Result<int> OpenRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return base::Fail(PathError("open", path, errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(NotRegular(path, st));
  // Non-blocking, in case the path was replaced since: a FIFO must not hold
  // the open. The descriptor blocks again once it is known to be a file.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return base::Fail(PathError("open", path, errno));
  // This asks the descriptor, not the path, so the answer holds for the very file that will be
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return base::Fail(NotRegular(path, st));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

base::Result<std::string> ReadRegularFile(const std::string& path) {
  auto fd = OpenRegularFile(path);
  if (!fd) return base::Fail(fd.error());
  return ReadAll(*fd, path);
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." cancels the element before it, unless that is itself a kept "..". With nothing to
      // cancel it is dropped under the root but kept in a relative path: "/a/../../b" gives "/b",
      // "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path whose elements all cancel, such as "a/..", leaves nothing and becomes "."; a
  // rooted one still has its "/".
  return out.empty() ? "." : out;
}

base::Result<std::string> WorkingDir() {
  const char* pwd = std::getenv("PWD");
  struct stat dot {};
  struct stat env {};
  // Device and inode must both match, since inode numbers are unique only within one file system.
  // A stale or relative $PWD falls through to getcwd.
  if (pwd != nullptr && pwd[0] == '/' && stat(".", &dot) == 0 && stat(pwd, &env) == 0 && dot.st_dev == env.st_dev &&
      dot.st_ino == env.st_ino) {
    return std::string(pwd);
  }
  std::vector<char> buf(4096);
  // ERANGE means the buffer is too small, so it doubles (4096, 8192, ...) until the name fits;
  // other errors end the loop.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return base::Fail("getwd: " + ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

base::Result<std::string> AbsPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  auto wd = WorkingDir();
  if (!wd) return base::Fail(wd.error());
  return CleanPath(*wd + "/" + std::string(path));
}

std::string DirOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/x" yields "/" and not an empty string. A trailing slash counts as
  // the last one: "/a/b/" gives "/a/b".
  return CleanPath(path.substr(0, slash + 1));
}

base::Result<void> StatNotExist(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0 && errno == ENOENT) {
    return base::Fail(PathError("stat", p, ENOENT));
  }
  return {};
}

}  // namespace tools::cmd
