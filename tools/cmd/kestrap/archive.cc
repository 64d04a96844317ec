#include "tools/cmd/kestrap/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "base/fs/errno.h"
#include "base/fs/fd.h"
#include "base/fs/path.h"
#include "base/gotext/strconv.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "tools/archive/gzip.h"
#include "tools/archive/tar.h"
#include "tools/compose/project.h"
#include "tools/container/client.h"

namespace tools::cmd::kestrap {
namespace {

constexpr size_t kBufferSize = 1 << 20;
// The most copy_file_range moves at once, so that a cancelled run stops soon.
constexpr size_t kCopyChunk = 64 << 20;

using base::fs::DirOf;
using base::fs::Fd;
using base::fs::PathError;

// What a file system entry is, for the texts of refusals.
std::string KindOf(mode_t mode) {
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

// "refusing <path>: <why>": an entry the program did not make itself sits
// where it writes or reads its own files.
base::Error Refusal(const std::string& path, const struct stat& st, mode_t want) {
  if ((st.st_mode & S_IFMT) != want) return base::Error("refusing " + path + ": a " + KindOf(st.st_mode));
  return base::Error("refusing " + path + ": owned by uid " + std::to_string(st.st_uid));
}

bool Own(const struct stat& st, mode_t want) { return (st.st_mode & S_IFMT) == want && st.st_uid == geteuid(); }

// The directory `name` of dirfd, created owner-only when missing; an
// existing entry must be a directory of our own (never a link), and is made
// owner-only.
base::Result<Fd> OpenOwnDir(int dirfd, const std::string& name, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    Fd fd(openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) {
      struct stat st {};
      if (fstat(fd.get(), &st) != 0) return base::Fail(PathError("stat", path, errno));
      if (!Own(st, S_IFDIR)) return base::Fail(Refusal(path, st, S_IFDIR));
      if ((st.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0) {
        return base::Fail(PathError("chmod", path, errno));
      }
      return fd;
    }
    if (errno != ENOENT || attempt > 0) {
      const int err = errno;
      struct stat st {};
      if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !Own(st, S_IFDIR)) {
        return base::Fail(Refusal(path, st, S_IFDIR));
      }
      return base::Fail(PathError("open", path, err));
    }
    if (mkdirat(dirfd, name.c_str(), 0700) != 0 && errno != EEXIST) return base::Fail(PathError("mkdir", path, errno));
  }
}

// The names in a directory, sorted; "." and ".." left out. is_dir, when
// given, receives whether each entry is a directory (not following
// symbolic links).
base::Result<std::vector<std::string>> ReadDirNames(DIR* d, const std::string& dir, std::vector<bool>* is_dir) {
  std::vector<std::pair<std::string, bool>> entries;
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir_entry = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      dir_entry = fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(name, dir_entry);
    errno = 0;
  }
  if (errno != 0) return base::Fail(PathError("readdirent", dir, errno));
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> names;
  for (auto& [n, isd] : entries) {
    names.push_back(n);
    if (is_dir) is_dir->push_back(isd);
  }
  return names;
}

// Opens a regular file for reading without following a last symbolic link
// when nofollow is set; anything else than a regular file (a device, a
// pipe, a directory) is refused before a byte is read.
base::Result<Fd> OpenRegular(int dirfd, const std::string& name, const std::string& path, bool nofollow,
                             struct stat& st) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (nofollow ? O_NOFOLLOW : 0);
  if (fstatat(dirfd, name.c_str(), &st, nofollow ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
    return base::Fail(PathError("open", path, errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return base::Fail(base::Error("open " + path + ": not a regular file (" + KindOf(st.st_mode) + ")"));
  }
  Fd fd(openat(dirfd, name.c_str(), flags));
  if (fd.get() < 0) return base::Fail(PathError("open", path, errno));
  struct stat now {};
  if (fstat(fd.get(), &now) != 0) return base::Fail(PathError("stat", path, errno));
  if (!S_ISREG(now.st_mode) || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
    return base::Fail(base::Error("open " + path + ": replaced while being opened"));
  }
  st = now;
  return fd;
}

// The tar stream of the working directory through the parallel gzip writer.
class ArchiveWriter {
 public:
  ArchiveWriter(const base::Context& ctx, int fd, const std::string& name, base::log::Progress* progress)
      : ctx_(ctx), file_(fd, name), gzip_(file_), tar_(gzip_), progress_(progress) {}

  // Every entry under path (a directory of dirfd named name), path first,
  // each directory before its contents, names in byte order; the first
  // failure ends the walk.
  base::Result<void> Walk(int dirfd, const std::string& name, const std::string& path) {
    if (auto ok = ctx_.Err(); !ok) return ok;
    struct stat st {};
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return base::Fail(PathError("lstat", path, errno));
    }
    if (S_ISREG(st.st_mode)) return AddFile(dirfd, name, path);
    if (!Own(st, S_IFDIR)) return base::Fail(Refusal(path, st, S_IFDIR));
    Fd fd(openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return base::Fail(PathError("open", path, errno));
    if (fstat(fd.get(), &st) != 0) return base::Fail(PathError("stat", path, errno));
    DIR* d = fdopendir(dup(fd.get()));
    if (d == nullptr) return base::Fail(PathError("open", path, errno));
    auto names = ReadDirNames(d, path, nullptr);
    closedir(d);
    if (!names) return base::Fail(names.error());
    if (auto ok = tar_.WriteHeader(HeaderOf(path, st)); !ok) return ok;
    for (const auto& n : *names) {
      if (auto ok = Walk(fd.get(), n, path + "/" + n); !ok) return ok;
    }
    return {};
  }

  // Ends the tar stream and the gzip stream.
  base::Result<void> Close() {
    auto tar = tar_.Close();
    auto gzip = gzip_.Close();
    if (!tar) return tar;
    return gzip;
  }

 private:
  base::Result<void> AddFile(int dirfd, const std::string& name, const std::string& path) {
    struct stat st {};
    auto in = OpenRegular(dirfd, name, path, true, st);
    if (!in) return base::Fail(in.error());
    if (st.st_uid != geteuid()) return base::Fail(Refusal(path, st, S_IFREG));
    if (auto ok = tar_.WriteHeader(HeaderOf(path, st)); !ok) return ok;
    posix_fadvise(in->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_.resize(kBufferSize);
    off_t left = st.st_size;
    while (left > 0) {
      if (auto ok = ctx_.Err(); !ok) return ok;
      const ssize_t n = read(in->get(), buffer_.data(), std::min<off_t>(left, kBufferSize));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(PathError("read", path, errno));
      if (n == 0) break;
      if (auto ok = tar_.Write(std::string_view(buffer_.data(), static_cast<size_t>(n))); !ok) return ok;
      if (progress_ != nullptr) progress_->Add(static_cast<uint64_t>(n));
      left -= n;
    }
    // A file that shrank since its header was written cannot be finished
    // honestly.
    if (left > 0) return base::Fail("archive/tar: missed writing " + std::to_string(left) + " bytes of " + path);
    return in->Close(path);
  }

  // The header of an entry: type, permission bits, size, modification time
  // and owner of the file system entry. The time is cut to whole seconds
  // (not rounded), so that no entry lies in the future of its file.
  archive::Header HeaderOf(const std::string& path, const struct stat& st) {
    archive::Header h;
    h.name = path;
    h.type = S_ISDIR(st.st_mode) ? archive::EntryType::kDirectory : archive::EntryType::kRegular;
    h.mode = st.st_mode & 07777;
    h.uid = st.st_uid;
    h.gid = st.st_gid;
    h.size = S_ISREG(st.st_mode) ? st.st_size : 0;
    h.mtime = st.st_mtim.tv_sec;
    h.uname = UserName(st.st_uid);
    h.gname = GroupName(st.st_gid);
    return h;
  }

  const std::string& UserName(uid_t uid) {
    auto [it, fresh] = users_.try_emplace(uid);
    if (fresh) {
      if (const passwd* pw = getpwuid(uid); pw != nullptr) it->second = pw->pw_name;
    }
    return it->second;
  }
  const std::string& GroupName(gid_t gid) {
    auto [it, fresh] = groups_.try_emplace(gid);
    if (fresh) {
      if (const group* gr = getgrgid(gid); gr != nullptr) it->second = gr->gr_name;
    }
    return it->second;
  }

  const base::Context& ctx_;
  archive::FileSink file_;
  archive::ParallelGzipWriter gzip_;
  archive::TarWriter tar_;
  base::log::Progress* progress_;
  std::vector<char> buffer_;
  std::map<uid_t, std::string> users_;
  std::map<gid_t, std::string> groups_;
};

// A container name becomes a directory of the working directory: it must
// stay one path element.
base::Result<void> CheckPathElement(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return base::Fail("invalid container name " + base::Quote(name) + ": not a single path element");
  }
  return {};
}

// The directory of destination (relative), every element created or opened
// with OpenOwnDir.
base::Result<Fd> MakeOwnDirs(const std::string& destination) {
  Fd dir(AT_FDCWD);
  std::string path;
  size_t at = 0;
  while (at <= destination.size()) {
    size_t slash = destination.find('/', at);
    if (slash == std::string::npos) slash = destination.size();
    const std::string element = destination.substr(at, slash - at);
    at = slash + 1;
    if (element.empty() || element == ".") continue;
    path += (path.empty() ? "" : "/") + element;
    auto next = OpenOwnDir(dir.get() >= 0 ? dir.get() : AT_FDCWD, element, path);
    if (!next) return base::Fail(next.error());
    dir = std::move(*next);
  }
  if (path.empty()) return base::Fail(PathError("mkdir", destination, ENOENT));
  return dir;
}

// Copies the log files of every container of the project into dir and
// packs dir into its archive; the first failure is logged and ends the
// work (false).
bool CollectAndArchive(const base::program::Call& call, const compose::Project& project, container::Client& client,
                       const std::string& dir) {
  const base::Context& ctx = call.ctx;
  // On a terminal only: the bytes copied, then the bytes compressed of them.
  base::log::Progress progress("copy logs", 0, base::log::ProgressUnit::kBytes);
  for (const auto& name : project.GetContainerNames()) {
    auto log_path = client.GetLogPath(ctx, name);
    if (!log_path) {
      // The text may hold what the Engine answered: no control character
      // of it reaches the terminal.
      call.out << "container inspect error : " << base::EscapeControl(log_path.error().Text()) << "\n" << std::flush;
      base::log::Error("get container log path failed", {{"err", log_path.error()}});
      return false;
    }
    auto copied = CheckPathElement(name);
    if (copied && log_path->empty()) base::log::Warn("container has no log file", {{"container", name}});
    if (copied) copied = copyFiles(ctx, *log_path, dir + "/" + name, &progress);
    if (!copied) {
      base::log::Error("copy log files failed", {{"err", copied.error()}});
      return false;
    }
  }
  progress.Restart("compress", progress.Count());
  auto archived = createArchiveFile(ctx, dir, &progress);
  progress.Done();
  if (!archived) {
    base::log::Error("create archive file failed", {{"err", archived.error()}});
    return false;
  }
  return true;
}

base::program::ExitStatus Archive(const base::program::Call& call, const archiveCommand& c) {
  using base::program::ExitStatus;
  using base::program::Fail;
  auto project = compose::NewProject(call.ctx, c.pathFlag.Dir, c.pathFlag.Abs);
  if (!project) {
    return Fail("failed to create compose client", {{"err", base::Wrap("failed to create project", project.error())}});
  }
  auto client = container::NewClient(call.ctx);
  if (!client) return Fail("failed to create container client", {{"err", client.error()}});
  const std::string dir = WorkingDirName(std::time(nullptr));
  const bool archived = CollectAndArchive(call, *project, *client, dir);
  // The copies of the logs go on every way out, the archive made or not.
  if (auto removed = RemoveWorkingDir(dir); !removed) {
    return Fail("remove temporary directory failed", {{"err", removed.error()}});
  }
  if (!archived) return ExitStatus::kFailure;
  base::log::Info("archive container log finished", {{"file", dir + ".tar.gz"}});
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command ArchiveCommand() {
  auto c = std::make_shared<archiveCommand>();
  return {
      .name = "archive",
      .synopsis = "Get morva log archive file",
      .usage = "archive -path /path/to/docker-compose.yml:\n  Get morva log archive file.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            c->pathFlag = base::flag::PathFlag{};
            f.Var(&c->pathFlag, "path", "path to compose.yml");
          },
      .required = [c]() -> std::optional<std::string> {
        if (c->pathFlag.Abs.empty()) return "required path";
        return std::nullopt;
      },
      .run = [c](const base::program::Call& call) { return Archive(call, *c); },
  };
}

std::string WorkingDirName(std::time_t start) {
  std::tm local{};
  localtime_r(&start, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
  return std::string("kes-trap-") + buf;
}

base::Result<void> copyFiles(const base::Context& ctx, const std::string& log_path, const std::string& destination,
                             base::log::Progress* progress) {
  auto made = MakeOwnDirs(destination);
  if (!made) return base::Fail(made.error());
  if (log_path.empty()) return {};
  const std::string dir = DirOf(log_path);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return base::Fail(PathError("open", dir, errno));
  std::vector<bool> is_dir;
  auto names = ReadDirNames(d, dir, &is_dir);
  closedir(d);
  if (!names) return base::Fail(names.error());
  for (size_t i = 0; i < names->size(); ++i) {
    if (is_dir[i]) continue;
    const std::string source = dir + "/" + (*names)[i];
    if (!source.starts_with(log_path)) continue;
    if (auto ok = copyFile(ctx, source, destination + "/" + (*names)[i], progress); !ok) return ok;
  }
  return {};
}

base::Result<void> copyFile(const base::Context& ctx, const std::string& source, const std::string& target,
                            base::log::Progress* progress) {
  // The target: a new owner-only file, or one of our own regular files
  // (a second run within the same second), never through a link.
  Fd out(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0 && errno == EEXIST) {
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) return base::Fail(PathError("lstat", target, errno));
    if (!Own(st, S_IFREG)) return base::Fail(Refusal(target, st, S_IFREG));
    out = Fd(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (out.get() >= 0 && (fstat(out.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev)) {
      return base::Fail(base::Error("open " + target + ": replaced while being opened"));
    }
    if (out.get() >= 0 && ftruncate(out.get(), 0) != 0) return base::Fail(PathError("truncate", target, errno));
  }
  if (out.get() < 0) return base::Fail(PathError("open", target, errno));
  struct stat st {};
  auto in = OpenRegular(AT_FDCWD, source, source, false, st);
  if (!in) return base::Fail(in.error());
  if (fchmod(out.get(), st.st_mode & 0777) != 0) return base::Fail(PathError("chmod", target, errno));
  // In-kernel copy where the file systems allow it, else through a buffer.
  bool copied_any = false;
  for (;;) {
    if (auto ok = ctx.Err(); !ok) return ok;
    const ssize_t n = copy_file_range(in->get(), nullptr, out.get(), nullptr, kCopyChunk, 0);
    if (n > 0) {
      copied_any = true;
      if (progress != nullptr) progress->Add(static_cast<uint64_t>(n));
      continue;
    }
    if (n == 0) {
      if (auto ok = in->Close(source); !ok) return ok;
      return out.Close(target);
    }
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (unsupported && !copied_any) break;
    const bool write_side = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    return base::Fail(PathError(write_side ? "write" : "read", write_side ? target : source, errno));
  }
  std::vector<char> buf(kBufferSize);
  for (;;) {
    if (auto ok = ctx.Err(); !ok) return ok;
    const ssize_t n = read(in->get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(PathError("read", source, errno));
    if (n == 0) break;
    if (auto ok = base::fs::WriteAll(out.get(), std::string_view(buf.data(), static_cast<size_t>(n)), target); !ok)
      return ok;
    if (progress != nullptr) progress->Add(static_cast<uint64_t>(n));
  }
  if (auto ok = in->Close(source); !ok) return ok;
  return out.Close(target);
}

base::Result<void> RemoveWorkingDir(const std::string& directory) {
  struct stat st {};
  if (lstat(directory.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return base::Fail(PathError("lstat", directory, errno));
  }
  if (!Own(st, S_IFDIR)) return {};
  std::error_code ec;
  std::filesystem::remove_all(directory, ec);
  if (ec) return base::Fail(PathError("unlinkat", directory, ec.value()));
  return {};
}

base::Result<void> WriteArchive(const base::Context& ctx, const std::string& directory, int fd, const std::string& name,
                                base::log::Progress* progress) {
  ArchiveWriter w(ctx, fd, name, progress);
  auto walked = w.Walk(AT_FDCWD, directory, directory);
  auto closed = w.Close();
  if (!walked) return walked;
  return closed;
}

base::Result<void> createArchiveFile(const base::Context& ctx, const std::string& directory,
                                     base::log::Progress* progress) {
  const std::string name = directory + ".tar.gz";
  // Whatever holds the archive's name must be a regular file of our own
  // (an archive of the same second) to be replaced.
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0 && !Own(st, S_IFREG)) return base::Fail(Refusal(name, st, S_IFREG));
  std::string temp = name + ".XXXXXX";
  Fd out(mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return base::Fail(PathError("open", name, errno));
  auto written = WriteArchive(ctx, directory, out.get(), name, progress);
  // A write the disk lost shows only here: the archive is not named done
  // before its bytes are stored.
  if (written && fsync(out.get()) != 0) written = base::Fail(PathError("sync", name, errno));
  auto closed = out.Close(name);
  if (written && closed && rename(temp.c_str(), name.c_str()) != 0)
    closed = base::Fail(PathError("rename", name, errno));
  if (written && closed) return {};
  unlink(temp.c_str());
  return written ? closed : written;
}

}  // namespace tools::cmd::kestrap
