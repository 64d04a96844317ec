/*
 * Checks a flag's path with StatNotExist first, then stores its absolute form and that path's
 * directory; a failed check leaves both fields as they were.
 */
#include "tools/cmd/pathflag.h"

#include "tools/cmd/filepath.h"

namespace tools::cmd {

base::Result<void> PathFlag::Set(std::string_view text) {
  if (auto ok = StatNotExist(text); !ok) return ok;
  auto abs = AbsPath(text);
  if (!abs) {
    Abs.clear();
    return base::Fail(base::Wrap("failed to get absolute path", abs.error()));
  }
  Abs = *abs;
  Dir = DirOf(Abs);
  return {};
}

std::string PathFlag::String() const { return "abs: " + Abs + ", dir: " + Dir; }

}  // namespace tools::cmd
