// What every morva-cli command shares: the environment main hands to the
// commands, the command record and its helpers, and the reaction to bad
// -data values.
#pragma once

#include <memory>
#include <string>

#include "base/flag/flag.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "client/api/client.h"

namespace client::cmd::cli {

using base::program::Call;
using base::program::ExitStatus;
using base::program::Fail;
using base::program::MissingFlags;
using base::program::MissingIf;

// What main hands to the commands, filled by the program's preparation
// before any command runs. Commands are built (for help and listings)
// before it is filled; they reach the client only when they run.
struct Env {
  std::unique_ptr<api::Client> client;
};

// Decodes a -data value into a record. On failure nothing is sent: the
// decoder's error is logged ("invalid data") and the command ends with a
// usage error.
template <class T>
bool DecodeData(const std::string& data, T& out) {
  if (auto r = base::json::Unmarshal(data, out); !r) {
    base::log::Error("invalid data", {{"err", r.error()}});
    return false;
  }
  return true;
}

}  // namespace client::cmd::cli
