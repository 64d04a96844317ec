// Reading whole files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/fs/fd.h"

namespace base::fs {

// The most bytes a read of a file or pipe takes, and what the content is
// called in the refusal of more: "read <path>: <what> larger than <max>
// bytes".
struct SizeCap {
  size_t max;
  std::string_view what;
};

// The whole content of a small file the program itself names (settings,
// certificates), whatever its type. Failures are Go's path errors:
// "open <path>: ...", "read <path>: ...".
base::Result<std::string> ReadFile(const std::string& path);

// Opens a file named on the command line for reading, when it is a regular
// file (symbolic links followed): a directory gives "open <path>: is a
// directory", a FIFO, device or socket "open <path>: not a regular file",
// without opening or waiting on it.
base::Result<Fd> OpenRegularFile(const std::string& path);

// How OpenRegularAt looks at the entry it opens.
struct RegularOpen {
  // Follow a symbolic link of the last element.
  bool follow = true;
  // Refuse in the words of a walk over entries the program picked itself:
  // "open <path>: not a regular file (<kind>)" (see EntryKind), "stat
  // <path>: ..." when the opened file cannot be looked at, and "open
  // <path>: replaced while being opened" for another file than the one
  // looked at. Otherwise OpenRegularFile's texts, and any regular file
  // found at the open is taken.
  bool name_kind = false;
};

// OpenRegularFile of `name` relative to the directory `dirfd` (AT_FDCWD:
// the working directory), `path` naming it in errors, as `how` says; `st`,
// when given, receives what the opened file is.
base::Result<Fd> OpenRegularAt(int dirfd, const std::string& name, const std::string& path, RegularOpen how,
                               struct stat* st = nullptr);

// What a file system entry is, for the texts of refusals: "regular file",
// "directory", "symbolic link", "character device", "block device",
// "named pipe", "socket" or "file of unknown type".
std::string EntryKind(mode_t mode);

// ReadFile for a file named on the command line: only a regular file is
// read (OpenRegularFile's refusals).
base::Result<std::string> ReadRegularFile(const std::string& path);

// ReadRegularFile of at most cap.max bytes: a larger file gives "read
// <path>: <what> larger than <max> bytes" before it is read.
base::Result<std::string> ReadRegularFile(const std::string& path, SizeCap cap);

// The content of a regular file or a pipe named on the command line (a
// shell's process substitution gives a pipe), read to its end while `ctx`
// lives; opening a pipe nobody writes to does not hang. A directory gives
// "read <path>: is a directory", anything else that is neither
// "read <path>: not a regular file or a pipe".
base::Result<std::string> ReadFileOrPipe(const base::Context& ctx, const std::string& path, SizeCap cap);

// ReadFileOrPipe of standard input, named "/dev/stdin" in errors; a socket
// is accepted too (what a process runner may give). Standard input stays
// open.
base::Result<std::string> ReadStdin(const base::Context& ctx, SizeCap cap);

}  // namespace base::fs
