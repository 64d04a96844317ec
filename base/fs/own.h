// Directories and files a program makes for itself and reads back: every
// entry must be the process's own user's, of the kind expected, never a
// symbolic link; a missing directory is made owner-only.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/core/error.h"
#include "base/fs/fd.h"

namespace base::fs {

// Whether `st` is an entry of type `want` (S_IFDIR, S_IFREG...) owned by
// the process's effective user.
bool Own(const struct stat& st, mode_t want);

// "refusing <path>: a <kind>" for an entry of another type than `want`,
// else "refusing <path>: owned by uid <uid>": an entry the program did not
// make itself sits where it writes or reads its own files.
base::Error Refusal(const std::string& path, const struct stat& st, mode_t want);

// lstat(2) of `name` relative to `dirfd` (AT_FDCWD: the working
// directory): "lstat <path>: ..." on failure.
base::Result<struct stat> LstatAt(int dirfd, const std::string& name, const std::string& path);
base::Result<struct stat> Lstat(const std::string& path);

// fstat(2) of an open file: "stat <path>: ..." on failure.
base::Result<struct stat> Stat(int fd, const std::string& path);

// Opens the directory `name` of `dirfd` for reading, never through a
// symbolic link: "open <path>: ..." on failure.
base::Result<Fd> OpenDirAt(int dirfd, const std::string& name, const std::string& path);

// The directory `name` of dirfd, created owner-only (0700) when missing;
// an existing entry must be a directory of our own (never a link), and is
// made owner-only. Failures: Refusal, "open <path>: ...", "stat <path>:
// ...", "chmod <path>: ...", "mkdir <path>: ...".
base::Result<Fd> OpenOwnDir(int dirfd, const std::string& name, const std::string& path);

// The directory `destination` (relative), every element opened or created
// with OpenOwnDir; an empty one gives "mkdir <destination>: no such file
// or directory".
base::Result<Fd> MakeOwnDirs(const std::string& destination);

// The names in a directory, sorted; "." and ".." left out. is_dir, when
// given, receives whether each entry is a directory (not following
// symbolic links). Failures: "open <dir>: ...", "readdirent <dir>: ...".
// The directory is an open one (`fd` stays open) or a path.
base::Result<std::vector<std::string>> ReadDirNames(int fd, const std::string& dir, std::vector<bool>* is_dir);
base::Result<std::vector<std::string>> ReadDirNames(const std::string& dir, std::vector<bool>* is_dir);

// Opens `path` for writing: a new owner-only (0600) file, or an existing
// regular file of our own, truncated; never through a symbolic link.
// Failures: Refusal, "lstat <path>: ...", "open <path>: ...", "open <path>:
// replaced while being opened", "truncate <path>: ...".
base::Result<Fd> CreateOwnFile(const std::string& path);

// Removes the directory `path` with everything in it when it is a
// directory of our own; a missing path, or an entry of another kind or
// user, is left alone. Failures: "lstat <path>: ...", "unlinkat <path>:
// ...".
base::Result<void> RemoveOwnDir(const std::string& path);

}  // namespace base::fs
