/*
 * Holds the shared body of the encrypt and decrypt commands. CryptCommand creates one cryptCommand
 * record per command and shares it between two callbacks: SetFlags binds the flags to its fields,
 * and Execute later works on the values. Execute first replaces the passphrase and value with file
 * contents where asked, then validates, then calls the operation and prints its result. The order
 * matters, since a passphrase from a file counts as given only once it has been read.
 */
#include "tools/cmd/vaultine/crypt.h"

#include <memory>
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
// 1 << 20 is 1,048,576 bytes, sixteen times the 65,536 allowed for a passphrase.
constexpr base::fs::SizeCap kValueCap{1 << 20, "value"};

// The content of a secret's file ("-": standard input) without one
// trailing line end, as a password file holds it.
base::Result<std::string> ReadSecret(const base::Context& ctx, const std::string& path, base::fs::SizeCap cap) {
  // The cap is passed to both readers, so standard input is bounded just as a file or pipe is.
  auto text = path == "-" ? base::fs::ReadStdin(ctx, cap) : base::fs::ReadFileOrPipe(ctx, path, cap);
  if (!text) return text;
  // The two-byte ending is tested first, or a \r would be left on the secret. One ending goes at
  // most: "pw\n\n" becomes "pw\n".
  if (text->ends_with("\r\n")) {
    text->resize(text->size() - 2);
  } else if (text->ends_with('\n')) {
    text->pop_back();
  }
  return text;
}

// Takes the passphrase and the value from -key-file and -value-file when
// they are given: a usage error names the flag (and so the path).
base::Result<void> ReadSecretFiles(const base::Context& ctx, const base::flag::FlagSet& f, cryptCommand& c) {
  std::set<std::string, std::less<>> given;
  // Conflicts are judged by the flags that were given, not by empty fields, so -key "" together
  // with -key-file is still refused.
  f.Visit([&given](const base::flag::Flag& flag) { given.insert(flag.name); });
  for (const auto& [inline_flag, file_flag] : {std::pair{"key", "key-file"}, std::pair{"value", "value-file"}}) {
    if (given.contains(inline_flag) && given.contains(file_flag)) {
      return base::Fail(std::string("-") + inline_flag + " and -" + file_flag + " cannot both be given");
    }
  }
  // Standard input can be read to its end just once, so the second reader would find nothing.
  if (given.contains("key-file") && given.contains("value-file") && c.key_file == "-" && c.value_file == "-") {
    return base::Fail("-key-file and -value-file cannot both read standard input");
  }
  if (given.contains("key-file")) {
    auto key = ReadSecret(ctx, c.key_file, kKeyCap);
    if (!key) return base::Fail(base::Wrap("-key-file", key.error()));
    c.key = std::move(*key);
  }
  if (given.contains("value-file")) {
    auto value = ReadSecret(ctx, c.value_file, kValueCap);
    if (!value) return base::Fail(base::Wrap("-value-file", value.error()));
    c.value = std::move(*value);
  }
  return {};
}

void SetFlags(base::flag::FlagSet& f, cryptCommand& c) {
  // The fields are bound by address, so the record must live until parsing is done.
  f.StringVar(&c.algorithm, "algorithm", "AES256GCM", "encryption algorithm (" + AlgorithmList() + ")");
  f.StringVar(&c.key, "key", "", "shared secret passphrase");
  f.StringVar(&c.key_file, "key-file", "", "file holding the passphrase (- for standard input)");
  f.Int64Var(&c.stretch, "stretch", 1000, "key-derivation iteration count");
  f.StringVar(&c.value, "value", "", c.valueDesc);
  f.StringVar(&c.value_file, "value-file", "", "file holding the value (- for standard input)");
  f.SetChoices("algorithm", server::lib::vaultine::Algorithms());
  f.SetPath("key-file");
  f.SetPath("value-file");
}

base::program::ExitStatus Execute(const base::program::Call& call, const std::string& name, cryptCommand& c) {
  if (auto read = ReadSecretFiles(call.ctx, call.flags, c); !read) {
    // A signal while a file is read ends the run; the rest is the command
    // line's fault.
    if (auto live = call.ctx.Err(); !live) return base::program::Fail("failed to " + name, {{"err", read.error()}});
    return base::program::MissingFlags(call, read.error().Text());
  }
  // Runs after the files are read: a key file holding just a line end leaves an empty key and is
  // refused here with "required key".
  if (auto ok = c.validate(); !ok) return base::program::MissingFlags(call, ok.error().Text());
  // The passphrase and the value stay out of every record.
  auto result = c.run(c.algorithm, c.key, c.stretch, c.value);
  if (!result) {
    return base::program::Fail("failed to " + name,
                               {{"err", result.error()}, {"algorithm", c.algorithm}, {"stretch", c.stretch}});
  }
  base::log::Debug(name + " succeeded", {{"algorithm", c.algorithm}, {"stretch", c.stretch}});
  call.out << *result << std::endl;
  return base::program::ExitStatus::kSuccess;
}

}  // namespace

// An empty value is let through to the operation; a stretch of 0 or less is refused.
base::Result<void> cryptCommand::validate() const {
  if (key.empty()) return base::Fail("required key");
  if (stretch < 1) return base::Fail("stretch must be at least 1");
  return {};
}

base::program::Command CryptCommand(std::string name, std::string synopsis, std::string valueDesc,
                                    cryptCommand::Run run) {
  // Both callbacks hold this pointer, which keeps the bound fields alive after the function
  // returns and lets the run see what the flags stored.
  auto c = std::make_shared<cryptCommand>(cryptCommand{.valueDesc = std::move(valueDesc), .run = std::move(run)});
  // Built before synopsis is moved into the record below; after that its text could no longer be
  // relied on.
  std::string usage = name + " -key <passphrase> -stretch <count> -value <value>:\n  " + synopsis + ".\n";
  return {
      .name = name,
      .synopsis = std::move(synopsis),
      .usage = std::move(usage),
      .set_flags = [c](base::flag::FlagSet& f) { SetFlags(f, *c); },
      .run = [c, name](const base::program::Call& call) { return Execute(call, name, *c); },
  };
}

}  // namespace tools::cmd::vaultine
