// Commands that choose their operation by -name (a sub path) and -method.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/core/function.h"
#include "client/cmd/cli/command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

struct SubPathRoute {
  std::string name;
  std::string method;
  // The "required: ..." line when a flag the operation needs is missing.
  std::function<std::optional<std::string>()> missing;
  std::function<ExitStatus()> run;
};

// Runs the route of (name, method). A known name with another method logs
// "invalid method" (name, method); an unknown name logs "invalid sub path"
// (name); both end with a usage error before any request.
ExitStatus DispatchSubPath(const Call& call, const std::string& name, const std::string& method,
                           const std::vector<SubPathRoute>& routes);

// Logs "invalid method" with name and method; a usage error.
ExitStatus InvalidMethod(const std::string& name, const std::string& method);
// Logs "invalid sub path" with name; a usage error.
ExitStatus InvalidSubPath(const std::string& name);

// The "required: -a, -b" line naming the flags whose values are empty, or
// nothing when all are given. `flags` pairs a flag's name with whether it
// is set.
std::function<std::optional<std::string>()> Requires(std::string line, std::function<bool()> all_set);

// The end of an operation without output: status 0, or the Error record
// `failure` with err and status 1.
ExitStatus Finish(const base::Result<void>& r, const char* failure);

// The end of an operation whose result is printed.
template <class T>
ExitStatus FinishPrinting(const Call& call, const base::Result<T>& r, const char* failure) {
  if (!r) return Finish(base::Fail(r.error()), failure);
  prettyPrint(*r, call.out);
  return ExitStatus::kSuccess;
}

}  // namespace client::cmd::cli
