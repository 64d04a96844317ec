#include "tools/cmd/vaultine/crypt.h"

#include <iostream>

#include "base/flag/flag.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "server/lib/vaultine/vaultine.h"

namespace tools::cmd::vaultine {
namespace {

std::string AlgorithmList() {
  std::string out;
  for (const auto& a : server::lib::vaultine::Algorithms()) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

}  // namespace

std::string cryptCommand::Usage() const {
  return name_ + " -key <passphrase> -stretch <count> -value <value>:\n  " + synopsis_ + ".\n";
}

void cryptCommand::SetFlags(base::flag::FlagSet& f) {
  f.StringVar(&algorithm_, "algorithm", "AES256GCM", "encryption algorithm (" + AlgorithmList() + ")");
  f.StringVar(&key_, "key", "", "shared secret passphrase");
  f.Int64Var(&stretch_, "stretch", 1000, "key-derivation iteration count");
  f.StringVar(&value_, "value", "", valueDesc_);
  f.SetChoices("algorithm", server::lib::vaultine::Algorithms());
}

base::Result<void> cryptCommand::validate() const {
  if (key_.empty()) return base::Fail("required key");
  if (stretch_ < 1) return base::Fail("stretch must be at least 1");
  return {};
}

base::subcommands::ExitStatus cryptCommand::Execute(const base::Context&, base::flag::FlagSet& f) {
  if (auto ok = validate(); !ok) return base::program::MissingFlags(f, ok.error().Text());
  // The passphrase and the value stay out of every record.
  auto result = run_(algorithm_, key_, stretch_, value_);
  if (!result) {
    base::log::Error("failed to " + name_, {{"err", result.error()}, {"algorithm", algorithm_}, {"stretch", stretch_}});
    return base::subcommands::ExitStatus::kFailure;
  }
  base::log::Debug(name_ + " succeeded", {{"algorithm", algorithm_}, {"stretch", stretch_}});
  std::cout << *result << std::endl;
  return base::subcommands::ExitStatus::kSuccess;
}

}  // namespace tools::cmd::vaultine
