#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/flags.h"
#include "tools/cmd/filepath.h"

namespace client::cmd::cli {

namespace {

using server::core::history::Entity;

// Writes all of `data` to `fd`; the errno of the first failure, or 0.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// `path` with the symbolic links of its last element followed, so that a
// link to the file is kept and the file it names is written. A dangling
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
    p = link.front() == '/' ? link : tools::cmd::DirOf(p) + "/" + link;
  }
  return base::Fail(tools::cmd::PathError("open", path, ELOOP));
}

// The file that receives the generated passwords. The server deletes them
// once it has sent them, so Prepare, run before they are asked for, makes
// sure they can land, and Write never drops them:
//  - an existing file that is not a regular one (a terminal, a device, a
//    FIFO) is opened by Prepare and written in place;
//  - otherwise the passwords are written in full beside the final file,
//    owner-only, and renamed over it, so the path holds either its old
//    content or the whole new one.
// When the file cannot be completed, the passwords go to an owner-only
// file in the temporary directory, or failing that to standard output,
// and the error says where they are.
class PasswordsFile {
 public:
  ~PasswordsFile() { Discard(); }

  base::Result<void> Prepare(const std::string& path) {
    path_ = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return base::Fail(tools::cmd::PathError("open", path, EISDIR));
      if (!S_ISREG(st.st_mode)) {
        // Non-blocking, so that a FIFO without a reader fails instead of
        // waiting; the writes block again.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return base::Fail(tools::cmd::PathError("open", path, errno));
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        in_place_ = true;
        return {};
      }
    }
    auto target = FollowLinks(path);
    if (!target) return base::Fail(target.error());
    target_ = *target;
    const size_t slash = target_.rfind('/');
    tmp_ =
        tools::cmd::DirOf(target_) + "/." + target_.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp-XXXXXX";
    fd_ = ::mkostemp(tmp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      tmp_.clear();
      return base::Fail(tools::cmd::PathError("open", path, err));
    }
    if (::fchmod(fd_, 0600) != 0) return base::Fail(tools::cmd::PathError("chmod", tmp_, errno));
    return {};
  }

  base::Result<void> Write(std::string_view data) {
    // A reader of a FIFO or of standard output that goes away must give
    // EPIPE, not end the run with the passwords unwritten.
    std::signal(SIGPIPE, SIG_IGN);
    if (int err = WriteAll(fd_, data); err != 0) return Keep(data, tools::cmd::PathError("write", path_, err));
    if (in_place_) {
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0 && errno != EINTR) return Keep(data, tools::cmd::PathError("close", path_, errno));
      return {};
    }
    if (::fsync(fd_) != 0) return Keep(data, tools::cmd::PathError("sync", path_, errno));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return Keep(data, tools::cmd::PathError("close", path_, errno));
    if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
      // The temporary file is complete: it is where the passwords stay.
      const std::string kept = std::exchange(tmp_, std::string());
      return base::Fail("rename " + kept + " " + target_ + ": " + tools::cmd::ErrnoText(errno) +
                        "; the passwords are kept in " + kept);
    }
    tmp_.clear();
    return {};
  }

 private:
  // Removes the temporary file; the final path is left as it was.
  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
  }

  // The passwords could not be completed at their path (`why`): they go to
  // a new owner-only file in the temporary directory, else to standard
  // output. The error names where they are.
  base::Result<void> Keep(std::string_view data, const base::Error& why) {
    Discard();  // frees what the incomplete copy took
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    const size_t slash = path_.rfind('/');
    std::string kept = dir + "/" + path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(kept.data(), O_CLOEXEC);
    if (fd >= 0) {
      int err = ::fchmod(fd, 0600) != 0 ? errno : WriteAll(fd, data);
      if (err == 0 && ::fsync(fd) != 0) err = errno;
      if (::close(fd) != 0 && err == 0) err = errno;
      if (err == 0) return base::Fail(why.Text() + "; the passwords are kept in " + kept);
      ::unlink(kept.c_str());
    }
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::cout.flush();
    if (std::cout) return base::Fail(why.Text() + "; the passwords are written to standard output");
    return base::Fail(why.Text() + "; the passwords could not be kept");
  }

  std::string path_;    // as given
  std::string target_;  // the file the temporary one replaces
  std::string tmp_;
  int fd_ = -1;
  bool in_place_ = false;
};

// The value of `key` in a history record's detail as a log value: texts,
// numbers and booleans as themselves, anything else (null when absent) as
// its JSON value.
base::log::Value Detail(const Entity& h, const std::string& key) {
  if (!h.detail) return base::json::Any();
  auto it = h.detail->find(key);
  if (it == h.detail->end()) return base::json::Any();
  const base::json::Any& v = it->second;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>();
  return v;
}

class CSVCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "csv"; }
  std::string Synopsis() const override { return "handle CSV file operations"; }
  std::string Usage() const override {
    return "csv -method get -csvid <csv ID>:\n"
           "  Get the results of the uploaded CSV file.\n"
           "csv -method get -passwords -csvid <csv ID> -output passwords.csv:\n"
           "  Download the generated passwords. The server deletes them after a successful download.\n"
           "csv -method post -type <user|group> -operation <add|attributesUpdate|delete|passwordUpdate> -file "
           "/path/to/file.csv:\n"
           "  Upload the CSV file.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    format = {};
    entry = {};
    operation = {};
    filePath = {};
    f.StringVar(&method, "method", "post", "http method");
    f.StringVar(&csvID, "csvid", "", "csv ID of uploading CSV file");
    f.Uint64Var(&waitSeconds, "waitSeconds", 30, "seconds to get the results of a row");
    f.BoolVar(&passwords, "passwords", false, "download the generated passwords instead of the results");
    f.Var(&format, "format", "output format of the generated passwords (csv, json)");
    f.StringVar(&output, "output", "",
                "path to the output file of the generated passwords (default: ./passwords_<csvid>.<format>)");
    f.Var(&entry, "type", "entry type (user, group)");
    f.Var(&operation, "operation", "operation type");
    f.Var(&filePath, "file", "path to CSV file");
    f.SetChoices("method", {"get", "post"});
    f.SetPath("output");
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (method == "post") {
      if (entry.Type.value.empty() || operation.OP.value.empty() || filePath.Abs.empty()) {
        return MissingFlags(f, "required: -type, -operation, -file");
      }
      base::log::Debug("CSV file info", {{"path", filePath.Abs}});
      auto resp = client().UploadCSV(ctx, entry.Type, operation.OP, filePath.Abs);
      if (!resp) {
        base::log::Error("failed to upload the csv file", {{"err", resp.error()}});
        return ExitStatus::kFailure;
      }
      prettyPrint(*resp);
      return ExitStatus::kSuccess;
    }
    if (method == "get") {
      if (csvID.empty()) return MissingFlags(f, "required: -csvid");
      if (passwords) {
        if (auto r = downloadPasswords(ctx); !r) {
          base::log::Error("failed to download the generated passwords", {{"err", r.error()}});
          return ExitStatus::kFailure;
        }
        return ExitStatus::kSuccess;
      }
      if (auto r = showResults(ctx); !r) {
        base::log::Error("failed to show the results of uploading the csv file", {{"err", r.error()}});
        return ExitStatus::kFailure;
      }
      return ExitStatus::kSuccess;
    }
    return ExitStatus::kSuccess;
  }

  std::string method;
  std::string csvID;
  uint64_t waitSeconds = 30;
  bool passwords = false;
  FormatFlag format;
  std::string output;
  EntryTypeFlag entry;
  CSVOperationFlag operation;
  PathFlag filePath;

 private:
  // The histories matching `query`, newest first.
  base::Result<std::vector<Entity>> histories(const base::Context& ctx, std::map<std::string, base::json::Any> query,
                                              int64_t limit);

  // Prints the batch's "CSVResult" record when there is one; true then.
  base::Result<bool> finalResult(const base::Context& ctx) {
    auto found = histories(ctx, {{"type", "CSVResult"}, {"detail.csvID", csvID}}, 1);
    if (!found)
      return base::Fail(base::Wrap("failed to get the final csv result of uploading the csv file", found.error()));
    if (found->empty()) return false;
    prettyPrint(found->front());
    return true;
  }

  base::Result<void> showResults(const base::Context& ctx) {
    auto finished = finalResult(ctx);
    if (!finished) return base::Fail(finished.error());
    if (*finished) return {};
    int64_t line = 2;  // line 1 is the header
    uint64_t misses = 0;
    for (;;) {
      if (auto r = ctx.Sleep(std::chrono::seconds(1)); !r) return r;
      auto rows = histories(
          ctx, {{"type", "LDAPOperation"}, {"detail.csvID", csvID}, {"detail.line", static_cast<double>(line)}}, 10);
      if (!rows) {
        return base::Fail(base::Wrap(
            "failed to get results of a row (csvID:" + csvID + ", line:" + std::to_string(line) + ")", rows.error()));
      }
      if (!rows->empty()) {
        for (const Entity& h : *rows) {
          base::log::Info("progress", {{"line", Detail(h, "line")},
                                       {"id", h.id},
                                       {"result", h.result},
                                       {"message", h.message},
                                       {"dn", Detail(h, "dn")},
                                       {"operation", Detail(h, "operation")}});
        }
        auto done = finalResult(ctx);
        if (!done) return base::Fail(done.error());
        if (*done) return {};
        ++line;
        misses = 0;
        continue;
      }
      ++misses;
      base::log::Debug("waiting to be completed to process", {{"line", line}});
      if (misses == waitSeconds) {
        return base::Fail("failed to get the result of a row (csvID:" + csvID + ", line:" + std::to_string(line) + ")");
      }
    }
  }

  base::Result<void> downloadPasswords(const base::Context& ctx) {
    bool finished = false;
    for (uint64_t i = 0; i < waitSeconds; ++i) {
      auto done = finalResult(ctx);
      if (!done) return base::Fail(done.error());
      if ((finished = *done)) break;
      base::log::Debug("waiting for the csv batch process to be completed", {{"csvID", csvID}});
      if (auto r = ctx.Sleep(std::chrono::seconds(1)); !r) return r;
    }
    if (!finished) return base::Fail("the csv batch process has not been completed yet (csvID:" + csvID + ")");

    const std::string path = output.empty() ? "passwords_" + csvID + "." + format.String() : output;
    PasswordsFile file;
    if (auto r = file.Prepare(path); !r) {
      return base::Fail(base::Wrap("failed to write the generated passwords", r.error()));
    }
    auto data = client().DownloadCSVPasswords(ctx, csvID, format.Format());
    if (!data) return base::Fail(data.error());
    if (auto r = file.Write(*data); !r) {
      return base::Fail(base::Wrap("failed to write the generated passwords", r.error()));
    }
    base::log::Info("downloaded the generated passwords", {{"path", path}});
    return {};
  }
};

base::Result<std::vector<Entity>> CSVCommand::histories(const base::Context& ctx,
                                                        std::map<std::string, base::json::Any> query, int64_t limit) {
  return client().GetHistories(ctx, 0, limit, server::core::query::Make(query),
                               {"registeredAt", server::core::sort::kDescending});
}

}  // namespace

std::shared_ptr<Command> NewCSVCommand(const Env& env) { return std::make_shared<CSVCommand>(env); }

}  // namespace client::cmd::cli
