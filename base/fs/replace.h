// Replacing a file's content whole or not at all.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/fs/fd.h"

namespace base::fs {

// A file made exclusively under a new name, written, then renamed into
// place; until then it is removed when the object goes.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile() { Remove(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file, open for writing, from `pattern`, whose last six
  // characters "XXXXXX" become a name no entry has, with the permission
  // bits `mode` when given (else 0600). Fails with "open <shown>: ..." or
  // "chmod <name>: ...", leaving no file.
  base::Result<void> Create(std::string pattern, std::string_view shown, std::optional<mode_t> mode = std::nullopt);

  int Get() const { return fd_.Get(); }
  // The file's name while it is this object's.
  const std::string& Name() const { return name_; }

  // fsync(2): "sync <shown>: ..." on failure.
  base::Result<void> Sync(std::string_view shown);
  // close(2): "close <shown>: ..." on failure.
  base::Result<void> Close(std::string_view shown);

  // Renames the file over `target`: 0, after which it is no longer this
  // object's, or the errno of rename(2), and the file keeps its name.
  int Rename(const std::string& target);

  // Leaves the file where it is, no longer this object's; its name.
  std::string Keep();

  // Closes and removes the file, if any.
  void Remove();

 private:
  std::string name_;
  Fd fd_;
};

// A file that receives new content in one piece:
//  - an existing entry that is not a regular file (a terminal, a device, a
//    FIFO) is opened by Open and written in place;
//  - otherwise the content is written in full to a temporary file beside
//    the final one, with the chosen permission bits, and renamed over it,
//    so that the path holds either its old content or the whole new one.
//    Symbolic links of the last element are followed: a link to the file
//    is kept and the file it names is replaced.
// A symbolic link of the last element is followed only as the kernel's
// protected_symlinks rule allows, whether or not the system enforces it:
// the link is the process's own, or it does not stand in a world-writable
// sticky directory (such as /tmp), or it belongs to that directory's
// owner. Anything else is refused before a byte is produced.
// Whatever is not committed is removed when the object goes.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Discard(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Makes sure content can land at `path` before it is produced. Fails
  // with "open <path>: is a directory", "open <path>: <errno text>" (a
  // FIFO without a reader gives "no such device or address" instead of
  // waiting), "open <path>: too many levels of symbolic links" for a link
  // loop, "open <path>: refusing to follow a symbolic link owned by uid
  // <uid> in the world-writable sticky directory <dir>" (naming the link
  // when it is a later one of the chain), or "chmod <temporary file>: ...".
  base::Result<void> Open(const std::string& path, mode_t mode);

  // Writes `data`: "write <path>: ..." on failure.
  base::Result<void> Write(std::string_view data);

  // Completes the file: closes one written in place, or syncs, closes and
  // renames the temporary file over the target. Failures: "sync <path>:
  // ...", "close <path>: ...", or "rename <temporary> <target>: ...", after
  // which the complete temporary file is left where it is: Kept() names it.
  base::Result<void> Commit();

  // Closes and removes the temporary file; the final path is left as it
  // was.
  void Discard();

  // The complete temporary file a failed rename left behind, or empty.
  const std::string& Kept() const { return kept_; }

 private:
  std::string path_;    // as given
  std::string target_;  // the file the temporary one replaces
  NewFile tmp_;
  std::string kept_;
  Fd fd_;  // the entry written in place
  bool in_place_ = false;
};

}  // namespace base::fs
