// The skeleton of the directory commands: -method and -data, "required
// data" without data, then the command's flow.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/core/function.h"
#include "client/cmd/cli/command.h"
#include "client/cmd/cli/request_body.h"

namespace client::cmd::cli {

// The values of -method and -data, the body read from where -data names.
struct DataFlags {
  std::string method;
  std::string data;
};

// A directory command as its source describes it; DataRecord makes the
// command record of it.
struct DataCommand {
  std::string name;
  std::string synopsis;
  std::string usage;
  std::string default_method = "get";
  // The methods the flow acts on, offered by shell completion; empty: the
  // default method alone.
  std::vector<std::string> methods{};
  // The command's flags after -method and -data.
  std::function<void(base::flag::FlagSet&)> more_flags{};
  // The flow, once -data is read and not empty. Methods are compared
  // exactly; one the flow does not act on does nothing (status 0).
  std::function<ExitStatus(const Call&, const DataFlags&)> run;
};

// An unreadable -data: "invalid data" and a usage error; an empty one:
// "required data" and the usage (status 2); otherwise the flow.
inline base::program::Command DataRecord(DataCommand def) {
  auto flags = std::make_shared<DataFlags>();
  auto methods = def.methods.empty() ? std::vector<std::string>{def.default_method} : def.methods;
  return {
      .name = std::move(def.name),
      .synopsis = std::move(def.synopsis),
      .usage = std::move(def.usage),
      .set_flags =
          [flags, default_method = def.default_method, methods, more = def.more_flags](base::flag::FlagSet& f) {
            f.StringVar(&flags->method, "method", default_method, "http method");
            f.StringVar(&flags->data, "data", "", "request body");
            f.SetChoices("method", methods);
            if (more) more(f);
          },
      .run =
          [flags, run = std::move(def.run)](const Call& call) {
            if (!ResolveData(call.ctx, flags->data)) return ExitStatus::kUsageError;
            if (flags->data.empty()) return MissingFlags(call, "required data");
            return run(call, *flags);
          },
  };
}

}  // namespace client::cmd::cli
