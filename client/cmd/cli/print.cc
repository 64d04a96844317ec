/*
 * Ends the process for a value that cannot be encoded, and writes compact JSON re-indented by two
 * spaces.
 */
#include "client/cmd/cli/print.h"

#include <cstdlib>
#include <iostream>

namespace client::cmd::cli {

void MustMarshalFailed(const base::Error& err) {
  std::cerr << "mustMarshal: " << err.Text() << std::endl;
  std::abort();
}

void PrintIndented(std::ostream& out, const std::string& compact) {
  auto indented = base::json::Indent(compact, "", "  ");
  // Text that cannot be indented goes to the log whole, and nothing reaches the stream.
  if (!indented) {
    base::log::Error("dump", {{"data", compact}, {"err", indented.error()}});
    return;
  }
  out << *indented << "\n";
  out.flush();
}

}  // namespace client::cmd::cli
