// What every morva-cli command shares: the dispatcher's command interface,
// the REST client handed to it, and the reactions to missing flags and bad
// -data values.
#pragma once

#include <any>
#include <iostream>
#include <string>
#include <vector>

#include "base/flag/flag.h"
#include "base/flag/subcommands.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "client/api/client.h"

namespace client::cmd::cli {

using base::subcommands::ExitStatus;

// The REST client: the one extra value the dispatcher hands to commands.
inline api::Client& clientOf(const std::vector<std::any>& extra) { return *std::any_cast<api::Client*>(extra.at(0)); }

// A required flag is missing: one line on standard output, then the
// command's explanation on standard error.
inline ExitStatus missingFlags(base::flag::FlagSet& f, const std::string& line) {
  std::cout << line << std::endl;
  f.Usage();
  return ExitStatus::kUsageError;
}

// Decodes a -data value into a record. On failure nothing is sent: the
// decoder's error is logged ("invalid data") and the command ends with a
// usage error.
template <class T>
bool decodeData(const std::string& data, T& out) {
  if (auto r = base::json::Unmarshal(data, out); !r) {
    base::log::Error("invalid data", {{"err", r.error()}});
    return false;
  }
  return true;
}

}  // namespace client::cmd::cli
