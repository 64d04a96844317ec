#include "tools/cmd/wharfie/command.h"

#include "base/program/program.h"

namespace tools::cmd::wharfie {

using base::subcommands::ExitStatus;

ExitStatus Command::Execute(const base::Context& ctx, base::flag::FlagSet& f) {
  if (auto m = Missing()) return base::program::MissingFlags(f, *m);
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

}  // namespace tools::cmd::wharfie
