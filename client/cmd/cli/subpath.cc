/*
 * Routes a command to one operation by name and method, and turns the outcome into an exit status.
 * DispatchSubPath scans a command's routes, asks the matched one for missing flags and runs it;
 * Requires builds such checks, and Finish closes operations that print no result.
 */
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

ExitStatus InvalidMethod(const std::string& name, const std::string& method) {
  base::log::Error("invalid method", {{"name", name}, {"method", method}});
  return ExitStatus::kUsageError;
}

ExitStatus InvalidSubPath(const std::string& name) {
  base::log::Error("invalid sub path", {{"name", name}});
  return ExitStatus::kUsageError;
}

ExitStatus DispatchSubPath(const Call& call, const std::string& name, const std::string& method,
                           const std::vector<SubPathRoute>& routes) {
  bool known = false;
  for (const SubPathRoute& r : routes) {
    if (r.name != name) continue;
    // Remembers that the name exists even if no method fits. With the server-task routes, cancel
    // with get sets this and ends as an invalid method, while an unlisted name leaves it false and
    // ends as an invalid sub path.
    known = true;
    if (r.method != method) continue;
    // A null check means the route needs no further flags.
    if (r.missing) {
      if (auto line = r.missing()) return MissingFlags(call, *line);
    }
    return r.run();
  }
  return known ? InvalidMethod(name, method) : InvalidSubPath(name);
}

std::function<std::optional<std::string>()> Requires(std::string line, std::function<bool()> all_set) {
  // The line and the test are moved into the closure, and the test runs at each call, so it sees
  // the flag values of that moment.
  return [line = std::move(line), all_set = std::move(all_set)]() -> std::optional<std::string> {
    if (all_set()) return std::nullopt;
    return line;
  };
}

ExitStatus Finish(const base::Result<void>& r, const char* failure) {
  if (r) return ExitStatus::kSuccess;
  return Fail(failure, {{"err", r.error()}});
}

}  // namespace client::cmd::cli
