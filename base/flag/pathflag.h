// A command-line flag naming a file or directory that must exist, kept as
// an absolute, lexically cleaned path and its directory.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base::flag {

struct PathFlag {
  std::string Abs;
  std::string Dir;

  // Fails with the stat error when the path does not exist (any other stat
  // failure is left for the eventual user of the path to report), or with
  // "failed to get absolute path: ..." when the working directory is gone.
  // Abs is stored even then.
  base::Result<void> Set(std::string_view text);
  // "abs: <Abs>, dir: <Dir>"; the same for the empty value, so help output
  // shows no default.
  std::string String() const;
  // Shells offer file names for it.
  static bool IsPath() { return true; }
};

}  // namespace base::flag
