// Lexical path handling with the rules command-line paths have always been
// resolved by: cleaning never touches the file system, so symbolic links
// stay as written.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace tools::cmd {

// System error texts as the programs have always printed them: strerror's
// wording with a lower-case first letter ("no such file or directory").
std::string ErrnoText(int err);

// The shortest equivalent path: no "." or ".." elements that can be
// resolved lexically, no doubled or trailing slashes; "." for empty.
std::string CleanPath(std::string_view path);

// The working directory: $PWD when it names the same directory (so a
// directory reached through a symbolic link keeps its name), else getcwd.
base::Result<std::string> WorkingDir();

// `path` joined to the working directory when relative, then cleaned.
base::Result<std::string> AbsPath(std::string_view path);

// Everything before the last slash, cleaned; "/" for an entry of the root.
std::string DirOf(std::string_view path);

// The error of stat(2) on `path` when it says the path does not exist:
// "stat <path>: no such file or directory". Other outcomes give success.
base::Result<void> StatNotExist(std::string_view path);

// "<op> <path>: <errno text>", as "open /x: permission denied".
base::Error PathError(std::string_view op, std::string_view path, int err);

// The whole content of a small file (settings, not logs).
base::Result<std::string> ReadFile(const std::string& path);

// Opens a file named on the command line for reading, when it is a regular
// file (symbolic links followed): a directory gives "open <path>: is a
// directory", a FIFO, device or socket "open <path>: not a regular file",
// without opening or waiting on it. The caller closes the descriptor.
base::Result<int> OpenRegularFile(const std::string& path);

// ReadFile for a file named on the command line: only a regular file is read.
base::Result<std::string> ReadRegularFile(const std::string& path);

}  // namespace tools::cmd
