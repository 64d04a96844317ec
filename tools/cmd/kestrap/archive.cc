#include "tools/cmd/kestrap/archive.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <ostream>
#include <vector>

#include "base/fs/copy.h"
#include "base/fs/errno.h"
#include "base/fs/fd.h"
#include "base/fs/own.h"
#include "base/fs/path.h"
#include "base/fs/read.h"
#include "base/fs/replace.h"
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

using base::fs::DirOf;
using base::fs::Fd;
using base::fs::Own;
using base::fs::PathError;
using base::fs::Refusal;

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
    auto st = base::fs::LstatAt(dirfd, name, path);
    if (!st) return base::Fail(st.error());
    if (S_ISREG(st->st_mode)) return AddFile(dirfd, name, path);
    if (!Own(*st, S_IFDIR)) return base::Fail(Refusal(path, *st, S_IFDIR));
    auto fd = base::fs::OpenDirAt(dirfd, name, path);
    if (!fd) return base::Fail(fd.error());
    st = base::fs::Stat(fd->Get(), path);
    if (!st) return base::Fail(st.error());
    auto names = base::fs::ReadDirNames(fd->Get(), path, nullptr);
    if (!names) return base::Fail(names.error());
    if (auto ok = tar_.WriteHeader(HeaderOf(path, *st)); !ok) return ok;
    for (const auto& n : *names) {
      if (auto ok = Walk(fd->Get(), n, path + "/" + n); !ok) return ok;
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
    auto in = base::fs::OpenRegularAt(dirfd, name, path, {.follow = false, .name_kind = true}, &st);
    if (!in) return base::Fail(in.error());
    if (st.st_uid != geteuid()) return base::Fail(Refusal(path, st, S_IFREG));
    if (auto ok = tar_.WriteHeader(HeaderOf(path, st)); !ok) return ok;
    base::fs::AdviseSequential(in->Get());
    buffer_.resize(kBufferSize);
    off_t left = st.st_size;
    while (left > 0) {
      if (auto ok = ctx_.Err(); !ok) return ok;
      auto n =
          base::fs::ReadSome(in->Get(), buffer_.data(), left < off_t{kBufferSize} ? left : off_t{kBufferSize}, path);
      if (!n) return base::Fail(n.error());
      if (*n == 0) break;
      if (auto ok = tar_.Write(std::string_view(buffer_.data(), *n)); !ok) return ok;
      if (progress_ != nullptr) progress_->Add(static_cast<uint64_t>(*n));
      left -= static_cast<off_t>(*n);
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
  auto made = base::fs::MakeOwnDirs(destination);
  if (!made) return base::Fail(made.error());
  if (log_path.empty()) return {};
  const std::string dir = DirOf(log_path);
  std::vector<bool> is_dir;
  auto names = base::fs::ReadDirNames(dir, &is_dir);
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
  auto out = base::fs::CreateOwnFile(target);
  if (!out) return base::Fail(out.error());
  struct stat st {};
  auto in = base::fs::OpenRegularAt(AT_FDCWD, source, source, {.name_kind = true}, &st);
  if (!in) return base::Fail(in.error());
  if (auto ok = base::fs::Chmod(out->Get(), st.st_mode & 0777, target); !ok) return ok;
  auto count = [progress](uint64_t n) {
    if (progress != nullptr) progress->Add(n);
  };
  if (auto ok = base::fs::CopyFile(ctx, in->Get(), source, out->Get(), target, count); !ok) return ok;
  if (auto ok = in->Close(source); !ok) return ok;
  return out->Close(target);
}

base::Result<void> RemoveWorkingDir(const std::string& directory) { return base::fs::RemoveOwnDir(directory); }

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
  if (auto st = base::fs::Lstat(name); st && !Own(*st, S_IFREG)) return base::Fail(Refusal(name, *st, S_IFREG));
  base::fs::NewFile out;
  if (auto made = out.Create(name + ".XXXXXX", name); !made) return made;
  auto written = WriteArchive(ctx, directory, out.Get(), name, progress);
  // A write the disk lost shows only here: the archive is not named done
  // before its bytes are stored.
  if (written) written = out.Sync(name);
  auto closed = out.Close(name);
  if (written && closed) {
    if (const int err = out.Rename(name); err != 0) closed = base::Fail(PathError("rename", name, err));
  }
  if (written && closed) return {};
  out.Remove();
  return written ? closed : written;
}

}  // namespace tools::cmd::kestrap
