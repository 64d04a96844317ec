/*
 * Turns a command's result into one log record and an exit status; loc is passed on so that the
 * record names the calling command's source position.
 */
#include "tools/cmd/wharfie/command.h"

namespace tools::cmd::wharfie {

base::program::ExitStatus Outcome(const base::Result<void>& r, std::string_view ok, std::string_view failed,
                                  std::vector<base::log::Attr> attrs, std::source_location loc) {
  if (!r) {
    attrs.push_back({"err", r.error()});
    return base::program::Fail(failed, std::move(attrs), loc);
  }
  base::log::Default().Log(base::log::Level::kInfo, ok, std::move(attrs), loc);
  return base::program::ExitStatus::kSuccess;
}

}  // namespace tools::cmd::wharfie
