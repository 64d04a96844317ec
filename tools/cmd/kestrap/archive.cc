#include "tools/cmd/kestrap/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "base/gotext/strconv.h"
#include "base/log/log.h"
#include "tools/cmd/filepath.h"
#include "tools/compose/stack.h"
#include "tools/container/client.h"

namespace tools::cmd::kestrap {
namespace {

constexpr size_t kBufferSize = 1 << 20;

// Closes an fd on every way out unless released.
class FD {
 public:
  explicit FD(int fd) : fd_(fd) {}
  ~FD() {
    if (fd_ >= 0) ::close(fd_);
  }
  FD(const FD&) = delete;
  FD& operator=(const FD&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the error, named after path.
  base::Result<void> Close(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return base::Fail(PathError("close", path, errno));
    return {};
  }

 private:
  int fd_;
};

base::Result<void> WriteAll(int fd, const char* p, size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return base::Fail(PathError("write", path, errno));
    p += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

// The names in a directory, sorted; "." and ".." left out. dirs_only,
// when given, receives whether each entry is a directory (not following
// symbolic links).
base::Result<std::vector<std::string>> ReadDirNames(const std::string& dir, std::vector<bool>* is_dir = nullptr) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return base::Fail(PathError("open", dir, errno));
  std::vector<std::pair<std::string, bool>> entries;
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir_entry = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      dir_entry = lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.emplace_back(name, dir_entry);
    errno = 0;
  }
  const int err = errno;
  closedir(d);
  if (err != 0) return base::Fail(PathError("readdirent", dir, err));
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> names;
  for (auto& [n, isd] : entries) {
    names.push_back(n);
    if (is_dir) is_dir->push_back(isd);
  }
  return names;
}

// The tar writer: libarchive's restricted pax format (plain ustar unless a
// name or size needs more) through its gzip filter at the default level,
// into an fd.
class TarGzWriter {
 public:
  TarGzWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)), a_(archive_write_new()) {}
  ~TarGzWriter() {
    if (a_ != nullptr) archive_write_free(a_);
  }

  base::Result<void> Open() {
    if (archive_write_add_filter_gzip(a_) != ARCHIVE_OK || archive_write_set_format_pax_restricted(a_) != ARCHIVE_OK ||
        archive_write_open2(a_, this, nullptr, &TarGzWriter::OnWrite, nullptr, nullptr) != ARCHIVE_OK) {
      return base::Fail(Failure());
    }
    return {};
  }

  base::Result<void> Add(const std::string& path, const struct stat& st) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_stat(e, &st);
    archive_entry_set_pathname(e, path.c_str());
    // Whole seconds (truncated, so that no entry lies in the future) and no
    // access or change times: the plain ustar header holds everything.
    archive_entry_set_mtime(e, st.st_mtim.tv_sec, 0);
    archive_entry_unset_atime(e);
    archive_entry_unset_ctime(e);
    archive_entry_unset_birthtime(e);
    archive_entry_set_uname(e, UserName(st.st_uid).c_str());
    archive_entry_set_gname(e, GroupName(st.st_gid).c_str());
    if (S_ISLNK(st.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t n = readlink(path.c_str(), target.data(), target.size());
      if (n < 0) {
        archive_entry_free(e);
        return base::Fail(PathError("readlink", path, errno));
      }
      target.resize(static_cast<size_t>(n));
      archive_entry_set_symlink(e, target.c_str());
    }
    if (!S_ISREG(st.st_mode)) archive_entry_set_size(e, 0);
    const int rc = archive_write_header(a_, e);
    archive_entry_free(e);
    if (rc < ARCHIVE_WARN) return base::Fail(Failure());
    if (S_ISREG(st.st_mode)) return Content(path, st.st_size);
    return {};
  }

  // Ends the tar stream, the gzip stream, and the writes into fd.
  base::Result<void> Close() {
    const int rc = archive_write_close(a_);
    if (rc != ARCHIVE_OK) return base::Fail(Failure());
    return {};
  }

 private:
  base::Result<void> Content(const std::string& path, off_t size) {
    FD in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return base::Fail(PathError("open", path, errno));
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    buffer_.resize(kBufferSize);
    off_t left = size;
    while (left > 0) {
      const ssize_t n = read(in.get(), buffer_.data(), std::min<off_t>(left, kBufferSize));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(PathError("read", path, errno));
      if (n == 0) break;
      if (archive_write_data(a_, buffer_.data(), static_cast<size_t>(n)) < 0) return base::Fail(Failure());
      left -= n;
    }
    // A file that shrank since its header was written cannot be finished
    // honestly.
    if (left > 0) return base::Fail("archive/tar: missed writing " + std::to_string(left) + " bytes of " + path);
    return in.Close(path);
  }

  static la_ssize_t OnWrite(archive* a, void* self_ptr, const void* buf, size_t n) {
    auto* self = static_cast<TarGzWriter*>(self_ptr);
    auto ok = WriteAll(self->fd_, static_cast<const char*>(buf), n, self->name_);
    if (!ok) {
      self->write_error_ = ok.error();
      archive_set_error(a, EIO, "%s", ok.error().Text().c_str());
      return -1;
    }
    return static_cast<la_ssize_t>(n);
  }

  base::Error Failure() const {
    if (write_error_) return *write_error_;
    const char* text = archive_error_string(a_);
    return base::Error(text != nullptr ? text : "archive: unknown error");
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

  int fd_;
  std::string name_;
  archive* a_;
  std::optional<base::Error> write_error_;
  std::vector<char> buffer_;
  std::map<uid_t, std::string> users_;
  std::map<gid_t, std::string> groups_;
};

// Every entry under root, root first, each directory before its contents,
// names in byte order; the first failure ends the walk.
base::Result<void> Walk(TarGzWriter& w, const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return base::Fail(PathError("lstat", path, errno));
  if (!S_ISDIR(st.st_mode)) return w.Add(path, st);
  auto names = ReadDirNames(path);
  if (!names) return base::Fail(names.error());
  if (auto ok = w.Add(path, st); !ok) return ok;
  for (const auto& name : *names) {
    if (auto ok = Walk(w, path + "/" + name); !ok) return ok;
  }
  return {};
}

// mkdir -p: path and its missing parents with perm (before the umask).
base::Result<void> MkdirAll(const std::string& path, mode_t perm) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return base::Fail(PathError("mkdir", path, ENOTDIR));
  }
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto ok = MkdirAll(path.substr(0, slash), perm); !ok) return ok;
  }
  if (mkdir(path.c_str(), perm) != 0 && errno != EEXIST) return base::Fail(PathError("mkdir", path, errno));
  return {};
}

// A container name becomes a directory of the working directory: it must
// stay one path element.
base::Result<void> CheckPathElement(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return base::Fail("invalid container name " + base::Quote(name) + ": not a single path element");
  }
  return {};
}

}  // namespace

std::string archiveCommand::Usage() const {
  return "archive -path /path/to/docker-compose.yml:\n  Get morva log archive file.\n";
}

void archiveCommand::SetFlags(base::flag::FlagSet& f) {
  pathFlag = PathFlag{};
  f.Var(&pathFlag, "path", "path to compose.yml");
}

base::subcommands::ExitStatus archiveCommand::Execute(const base::Context& ctx, base::flag::FlagSet& f) {
  using base::subcommands::ExitStatus;
  if (pathFlag.Abs.empty()) {
    std::cout << "required path" << std::endl;
    f.Usage();
    return ExitStatus::kUsageError;
  }
  auto stack = compose::NewStack(ctx, settings_, pathFlag.Dir, pathFlag.Abs);
  if (!stack) {
    base::log::Error("failed to create compose client", {{"err", stack.error()}});
    return ExitStatus::kFailure;
  }
  auto client = container::NewClient(ctx, settings_);
  if (!client) {
    base::log::Error("failed to create container client", {{"err", client.error()}});
    return ExitStatus::kFailure;
  }
  const std::string dir = workingDirName(std::time(nullptr));
  for (const auto& name : stack->project.GetContainerNames()) {
    auto log_path = client->GetLogPath(ctx, name);
    if (!log_path) {
      base::log::Error("get container log path failed", {{"err", log_path.error()}});
      return ExitStatus::kFailure;
    }
    auto copied = CheckPathElement(name);
    if (copied) copied = copyFiles(*log_path, dir + "/" + name);
    if (!copied) {
      base::log::Error("copy log files failed", {{"err", copied.error()}});
      return ExitStatus::kFailure;
    }
  }
  if (auto ok = createArchiveFile(dir); !ok) {
    base::log::Error("create archive file failed", {{"err", ok.error()}});
    return ExitStatus::kFailure;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) {
    base::log::Error("remove temporary directory failed", {{"err", PathError("unlinkat", dir, ec.value())}});
    return ExitStatus::kFailure;
  }
  base::log::Info("archive container log finished", {{"file", dir + ".tar.gz"}});
  return ExitStatus::kSuccess;
}

std::shared_ptr<archiveCommand> newArchiveCommand(const config::Deployment& settings) {
  return std::make_shared<archiveCommand>(settings);
}

std::string workingDirName(std::time_t start) {
  std::tm local{};
  localtime_r(&start, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
  return std::string("kes-trap-") + buf;
}

base::Result<void> copyFiles(const std::string& logPath, const std::string& destination) {
  if (auto ok = MkdirAll(destination, 0755); !ok) return ok;
  const std::string dir = DirOf(logPath);
  std::vector<bool> is_dir;
  auto names = ReadDirNames(dir, &is_dir);
  if (!names) return base::Fail(names.error());
  for (size_t i = 0; i < names->size(); ++i) {
    if (is_dir[i]) continue;
    const std::string source = dir + "/" + (*names)[i];
    if (!source.starts_with(logPath)) continue;
    if (auto ok = copyFile(source, destination + "/" + (*names)[i]); !ok) return ok;
  }
  return {};
}

base::Result<void> copyFile(const std::string& source, const std::string& target) {
  FD out(open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return base::Fail(PathError("open", target, errno));
  FD in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return base::Fail(PathError("open", source, errno));
  // In-kernel copy where the file systems allow it, else through a buffer.
  bool copied_any = false;
  for (;;) {
    const ssize_t n = copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0) {
      if (auto ok = in.Close(source); !ok) return ok;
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
    const ssize_t n = read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(PathError("read", source, errno));
    if (n == 0) break;
    if (auto ok = WriteAll(out.get(), buf.data(), static_cast<size_t>(n), target); !ok) return ok;
  }
  if (auto ok = in.Close(source); !ok) return ok;
  return out.Close(target);
}

base::Result<void> writeArchive(const std::string& directory, int fd, const std::string& name) {
  TarGzWriter w(fd, name);
  if (auto ok = w.Open(); !ok) return ok;
  auto walked = Walk(w, directory);
  auto closed = w.Close();
  if (!walked) return walked;
  return closed;
}

base::Result<void> createArchiveFile(const std::string& directory) {
  const std::string name = directory + ".tar.gz";
  FD out(open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return base::Fail(PathError("open", name, errno));
  auto written = writeArchive(directory, out.get(), name);
  auto closed = out.Close(name);
  if (!written) return written;
  return closed;
}

}  // namespace tools::cmd::kestrap
