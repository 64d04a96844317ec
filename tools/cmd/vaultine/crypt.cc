#include "tools/cmd/vaultine/crypt.h"

#include <iostream>
#include <set>

#include "base/flag/flag.h"
#include "base/fs/read.h"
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

// The most bytes read for a passphrase and for a value.
constexpr base::fs::SizeCap kKeyCap{64 << 10, "passphrase"};
constexpr base::fs::SizeCap kValueCap{1 << 20, "value"};

// The content of a secret's file ("-": standard input) without one
// trailing line end, as a password file holds it.
base::Result<std::string> ReadSecret(const base::Context& ctx, const std::string& path, base::fs::SizeCap cap) {
  auto text = path == "-" ? base::fs::ReadStdin(ctx, cap) : base::fs::ReadFileOrPipe(ctx, path, cap);
  if (!text) return text;
  if (text->ends_with("\r\n")) {
    text->resize(text->size() - 2);
  } else if (text->ends_with('\n')) {
    text->pop_back();
  }
  return text;
}

}  // namespace

std::string cryptCommand::Usage() const {
  return name_ + " -key <passphrase> -stretch <count> -value <value>:\n  " + synopsis_ + ".\n";
}

void cryptCommand::SetFlags(base::flag::FlagSet& f) {
  f.StringVar(&algorithm_, "algorithm", "AES256GCM", "encryption algorithm (" + AlgorithmList() + ")");
  f.StringVar(&key_, "key", "", "shared secret passphrase");
  f.StringVar(&key_file_, "key-file", "", "file holding the passphrase (- for standard input)");
  f.Int64Var(&stretch_, "stretch", 1000, "key-derivation iteration count");
  f.StringVar(&value_, "value", "", valueDesc_);
  f.StringVar(&value_file_, "value-file", "", "file holding the value (- for standard input)");
  f.SetChoices("algorithm", server::lib::vaultine::Algorithms());
  f.SetPath("key-file");
  f.SetPath("value-file");
}

base::Result<void> cryptCommand::ReadSecretFiles(const base::Context& ctx, const base::flag::FlagSet& f) {
  std::set<std::string, std::less<>> given;
  f.Visit([&given](const base::flag::Flag& flag) { given.insert(flag.Name); });
  for (const auto& [inline_flag, file_flag] : {std::pair{"key", "key-file"}, std::pair{"value", "value-file"}}) {
    if (given.contains(inline_flag) && given.contains(file_flag)) {
      return base::Fail(std::string("-") + inline_flag + " and -" + file_flag + " cannot both be given");
    }
  }
  if (given.contains("key-file") && given.contains("value-file") && key_file_ == "-" && value_file_ == "-") {
    return base::Fail("-key-file and -value-file cannot both read standard input");
  }
  if (given.contains("key-file")) {
    auto key = ReadSecret(ctx, key_file_, kKeyCap);
    if (!key) return base::Fail(base::Wrap("-key-file", key.error()));
    key_ = std::move(*key);
  }
  if (given.contains("value-file")) {
    auto value = ReadSecret(ctx, value_file_, kValueCap);
    if (!value) return base::Fail(base::Wrap("-value-file", value.error()));
    value_ = std::move(*value);
  }
  return {};
}

base::Result<void> cryptCommand::validate() const {
  if (key_.empty()) return base::Fail("required key");
  if (stretch_ < 1) return base::Fail("stretch must be at least 1");
  return {};
}

base::subcommands::ExitStatus cryptCommand::Execute(const base::Context& ctx, base::flag::FlagSet& f) {
  if (auto read = ReadSecretFiles(ctx, f); !read) {
    // A signal while a file is read ends the run; the rest is the command
    // line's fault.
    if (auto live = ctx.Err(); !live) {
      base::log::Error("failed to " + name_, {{"err", read.error()}});
      return base::subcommands::ExitStatus::kFailure;
    }
    return base::program::MissingFlags(f, read.error().Text());
  }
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
