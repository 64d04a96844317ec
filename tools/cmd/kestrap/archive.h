// `kestrap archive`: the log files of the compose stack's containers,
// copied into a dated working directory and packed into one .tar.gz.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/flag/pathflag.h"
#include "base/log/progress.h"
#include "base/program/program.h"

namespace tools::cmd::kestrap {

// The flag fields of `kestrap archive`.
struct archiveCommand {
  base::flag::PathFlag pathFlag;
};

base::program::Command ArchiveCommand();

// The working directory's name for a start time: "kes-trap-YYYYMMDDhhmmss"
// in local time.
std::string WorkingDirName(std::time_t start);

// Copies the log file at logPath and its rotated companions (every entry of
// its directory that is not a directory and whose path begins with logPath)
// into destination, a relative path whose missing elements are created
// owner-only (0700). Every element of destination must be a directory of
// the process's own user, never a symbolic link. An empty logPath (a
// container whose log driver keeps no file) gives an empty destination.
// Ends early with the context's error when it is cancelled. The bytes
// copied count on progress, when given (also for copyFile).
base::Result<void> copyFiles(const base::Context& ctx, const std::string& log_path, const std::string& destination,
                             base::log::Progress* progress = nullptr);

// Copies source, which must be (or lead to) a regular file, into target
// (created 0600, or an existing regular file of the process's own user,
// never followed when it is a symbolic link, truncated), which then takes
// the source's permission bits.
base::Result<void> copyFile(const base::Context& ctx, const std::string& source, const std::string& target,
                            base::log::Progress* progress = nullptr);

// Writes "<directory>.tar.gz" (owner-only): one tar stream of directory,
// each directory before its contents, in name order, compressed on every
// processor. The archive is written under a temporary name beside it and
// renamed when complete: after a failure no file has the archive's name.
// Only the directories and regular files of the process's own user are
// archived; anything else, a failed walk, write or close fails the archive.
// The bytes handed to the compressor count on progress, when given.
base::Result<void> createArchiveFile(const base::Context& ctx, const std::string& directory,
                                     base::log::Progress* progress = nullptr);

// Removes the working directory with everything in it, when it is a
// directory of the process's own user (never what another user put under
// its name); nothing there is success.
base::Result<void> RemoveWorkingDir(const std::string& directory);

// The archive of directory written to fd (not closed); name is the file's
// name for error texts.
base::Result<void> WriteArchive(const base::Context& ctx, const std::string& directory, int fd, const std::string& name,
                                base::log::Progress* progress = nullptr);

}  // namespace tools::cmd::kestrap
