#include "base/fs/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/fs/errno.h"

namespace base::fs {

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
  return out.empty() ? "." : out;
}

base::Result<std::string> WorkingDir() {
  const char* pwd = std::getenv("PWD");
  struct stat dot {};
  struct stat env {};
  if (pwd != nullptr && pwd[0] == '/' && stat(".", &dot) == 0 && stat(pwd, &env) == 0 && dot.st_dev == env.st_dev &&
      dot.st_ino == env.st_ino) {
    return std::string(pwd);
  }
  std::vector<char> buf(4096);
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
  return CleanPath(path.substr(0, slash + 1));
}

std::string_view BaseOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

base::Result<void> StatNotExist(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  if (stat(p.c_str(), &st) != 0 && errno == ENOENT) {
    return base::Fail(PathError("stat", p, ENOENT));
  }
  return {};
}

base::Result<bool> Exists(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return base::Fail(PathError("stat", path, errno));
}

}  // namespace base::fs
