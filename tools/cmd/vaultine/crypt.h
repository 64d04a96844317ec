// The one command type behind `vaultine encrypt` and `vaultine decrypt`:
// the same flags and checks, with the operation and its texts filled in
// per instance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/error.h"
#include "base/flag/subcommands.h"

namespace tools::cmd::vaultine {

class cryptCommand : public base::subcommands::Command {
 public:
  using Run = std::function<base::Result<std::string>(std::string_view algorithm, std::string_view key, int64_t stretch,
                                                      std::string_view value)>;

  cryptCommand(std::string name, std::string synopsis, std::string valueDesc, Run run)
      : name_(std::move(name)),
        synopsis_(std::move(synopsis)),
        valueDesc_(std::move(valueDesc)),
        run_(std::move(run)) {}

  std::string Name() const override { return name_; }
  std::string Synopsis() const override { return synopsis_; }
  std::string Usage() const override;
  void SetFlags(base::flag::FlagSet& f) override;
  base::subcommands::ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override;

  // The flags the algorithm cannot check itself: "required key" or the
  // stretch bound.
  base::Result<void> validate() const;

 private:
  // Takes the passphrase and the value from -key-file and -value-file when
  // they are given: a usage error names the flag (and so the path).
  base::Result<void> ReadSecretFiles(const base::Context& ctx, const base::flag::FlagSet& f);

  std::string algorithm_;
  std::string key_;
  std::string key_file_;
  int64_t stretch_ = 0;
  std::string value_;
  std::string value_file_;

  std::string name_;
  std::string synopsis_;
  std::string valueDesc_;
  Run run_;
};

}  // namespace tools::cmd::vaultine
