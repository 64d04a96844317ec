/*
 * Checks existence before making the path absolute, so a missing path returns the stat error and
 * leaves Abs and Dir as they were.
 */
#include "base/flag/pathflag.h"

#include "base/fs/path.h"

namespace base::flag {

base::Result<void> PathFlag::Set(std::string_view text) {
  if (auto ok = fs::StatNotExist(text); !ok) return ok;
  auto abs = fs::AbsPath(text);
  if (!abs) {
    Abs.clear();
    return base::Fail(base::Wrap("failed to get absolute path", abs.error()));
  }
  Abs = *abs;
  Dir = fs::DirOf(Abs);
  return {};
}

std::string PathFlag::String() const { return "abs: " + Abs + ", dir: " + Dir; }

}  // namespace base::flag
