// The one command type behind `vaultine encrypt` and `vaultine decrypt`:
// the same flags and checks, with the operation and its texts filled in
// per instance.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/program/program.h"

namespace tools::cmd::vaultine {

// The flag fields of one instance, and what the instance fills in.
struct cryptCommand {
  using Run = std::function<base::Result<std::string>(std::string_view algorithm, std::string_view key, int64_t stretch,
                                                      std::string_view value)>;

  // The flags the algorithm cannot check itself: "required key" or the
  // stretch bound.
  base::Result<void> validate() const;

  // Every flag field has an initialiser, so a designated initialiser names
  // only what it sets.
  std::string algorithm{};
  std::string key{};
  std::string key_file{};
  int64_t stretch = 0;
  std::string value{};
  std::string value_file{};

  std::string valueDesc;
  Run run;
};

// The command record of one instance.
base::program::Command CryptCommand(std::string name, std::string synopsis, std::string valueDesc,
                                    cryptCommand::Run run);

}  // namespace tools::cmd::vaultine
