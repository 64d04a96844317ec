// Lexical path handling, as command-line paths are resolved: cleaning never
// touches the file system, so symbolic links stay as written (a user who
// reached a directory through a link sees its name in messages).
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base::fs {

// The shortest equivalent path: no "." or ".." elements that can be
// resolved lexically, no doubled or trailing slashes; "." for empty.
std::string CleanPath(std::string_view path);

// The working directory: $PWD when it names the same directory (so a
// directory reached through a symbolic link keeps its name), else getcwd.
base::Result<std::string> WorkingDir();

// `path` joined to the working directory when relative, then cleaned.
base::Result<std::string> AbsPath(std::string_view path);

// Everything before the last slash, cleaned; "/" for an entry of the root,
// "." for a name without a slash.
std::string DirOf(std::string_view path);

// The last element of `path` as written: everything after the last slash.
std::string_view BaseOf(std::string_view path);

// The error of stat(2) on `path` when it says the path does not exist:
// "stat <path>: no such file or directory". Other outcomes give success.
base::Result<void> StatNotExist(std::string_view path);

// Whether stat(2) finds `path` (symbolic links followed): false when it
// does not exist, else "stat <path>: ..." for any other failure.
base::Result<bool> Exists(const std::string& path);

}  // namespace base::fs
