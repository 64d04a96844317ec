#include "tools/cmd/wharfie/command.h"

#include <iostream>

#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

using base::subcommands::ExitStatus;

ExitStatus command::Execute(const base::Context& ctx, base::flag::FlagSet& f) {
  if (auto m = missing()) {
    std::cout << *m << std::endl;
    f.Usage();
    return ExitStatus::kUsageError;
  }
  return run(ctx);
}

ExitStatus Outcome(const base::Result<void>& r, std::string_view ok, std::string_view failed,
                   std::vector<base::log::Attr> attrs, std::source_location loc) {
  if (!r) {
    attrs.push_back({"err", r.error()});
    return Failure(failed, std::move(attrs), loc);
  }
  base::log::Default().Log(base::log::Level::kInfo, ok, std::move(attrs), loc);
  return ExitStatus::kSuccess;
}

ExitStatus Failure(std::string_view msg, std::vector<base::log::Attr> attrs, std::source_location loc) {
  base::log::Default().Log(base::log::Level::kError, msg, std::move(attrs), loc);
  return ExitStatus::kFailure;
}

std::vector<std::shared_ptr<base::subcommands::Command>> Commands(const std::shared_ptr<const Env>& env) {
  return {newCreateExchangeCommand(env), newCreateQueueCommand(env), newDeleteExchangeCommand(env),
          newDeleteQueueCommand(env),    newExportCommand(env),      newGetExchangeCommand(env),
          newGetQueueCommand(env),       newImportCommand(env),      newPublishCommand(env),
          newSubscribeCommand(env)};
}

}  // namespace tools::cmd::wharfie
