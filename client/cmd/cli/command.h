// What every morva-cli command shares: the environment main hands to the
// commands, their base class, and the reactions to missing flags and bad
// -data values.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "base/flag/flag.h"
#include "base/flag/subcommands.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "client/api/client.h"

namespace client::cmd::cli {

using base::subcommands::ExitStatus;

// What main hands to the commands, filled by the program's preparation
// before any command runs. Commands are built (for help and listings)
// before it is filled.
struct Env {
  std::unique_ptr<api::Client> client;
};

// A morva-cli command: reads the run's environment through client().
class Command : public base::subcommands::Command {
 public:
  explicit Command(const Env& env) : env_(env) {}

 protected:
  api::Client& client() const { return *env_.client; }

 private:
  const Env& env_;
};

// A required flag is missing: one line on standard output, then the
// command's explanation on standard error.
inline ExitStatus MissingFlags(base::flag::FlagSet& f, const std::string& line) {
  std::cout << line << std::endl;
  f.Usage();
  return ExitStatus::kUsageError;
}

// A command as the program's table lists it.
inline base::program::Command Record(std::shared_ptr<Command> cmd) {
  return {
      .name = cmd->Name(),
      .synopsis = cmd->Synopsis(),
      .usage = cmd->Usage(),
      .set_flags = [cmd](base::flag::FlagSet& f) { cmd->SetFlags(f); },
      .run = [cmd](const base::program::Call& call) { return cmd->Execute(call.ctx, call.flags); },
  };
}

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
