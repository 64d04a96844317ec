// `kestrap archive`: the log files of the compose stack's containers,
// copied into a dated working directory and packed into one .tar.gz.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "base/core/error.h"
#include "base/flag/subcommands.h"
#include "tools/cmd/pathflag.h"
#include "tools/config/deployment.h"

namespace tools::cmd::kestrap {

class archiveCommand : public base::subcommands::Command {
 public:
  explicit archiveCommand(config::Deployment settings) : settings_(settings) {}

  std::string Name() const override { return "archive"; }
  std::string Synopsis() const override { return "Get morva log archive file"; }
  std::string Usage() const override;
  void SetFlags(base::flag::FlagSet& f) override;
  base::subcommands::ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override;

 private:
  PathFlag pathFlag;
  config::Deployment settings_;
};

std::shared_ptr<archiveCommand> newArchiveCommand(const config::Deployment& settings);

// The working directory's name for a start time: "kes-trap-YYYYMMDDhhmmss"
// in local time.
std::string workingDirName(std::time_t start);

// Copies the log file at logPath and its rotated companions (every entry of
// its directory that is not a directory and whose path begins with logPath)
// into destination, created with 0755 and missing parents. An empty logPath
// lists the current directory and copies all of its files.
base::Result<void> copyFiles(const std::string& logPath, const std::string& destination);

// Copies source into target (created 0666 before the umask, truncated).
base::Result<void> copyFile(const std::string& source, const std::string& target);

// Writes "<directory>.tar.gz": one gzip stream at the default level around
// one tar stream of directory, each directory before its contents, in name
// order. A failure of the walk, of a write, or of closing the tar stream,
// the gzip stream or the file fails the archive.
base::Result<void> createArchiveFile(const std::string& directory);

// The archive of directory written to fd (not closed); name is the file's
// name for error texts.
base::Result<void> writeArchive(const std::string& directory, int fd, const std::string& name);

}  // namespace tools::cmd::kestrap
