// morva-gendocs OUTDIR: writes the bash and zsh completion files and the
// manual page of each of the five programs into OUTDIR, from the same
// top-level flags, command registries and manual tables the programs use.
// Run by the build; not installed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "base/clidoc/render.h"
#include "client/cmd/cli/commands.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/kestrap/program.h"
#include "tools/cmd/tenvey/program.h"
#include "tools/cmd/vaultine/program.h"
#include "tools/cmd/wharfie/program.h"

namespace {

using base::subcommands::Commander;

bool WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    std::cerr << "morva-gendocs: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

// The three files of one program, from its dispatcher as main builds it.
bool Generate(const std::filesystem::path& dir, base::flag::FlagSet& top, const base::clidoc::Manual& manual,
              const std::function<void(Commander&)>& register_commands) {
  static std::ostream discard(nullptr);
  Commander commander(top.Name(), &top, discard, discard);
  commander.RegisterBuiltins();
  register_commands(commander);
  const std::string& name = top.Name();
  return WriteFile(dir / (name + ".bash"), base::clidoc::BashCompletion(commander)) &&
         WriteFile(dir / ("_" + name), base::clidoc::ZshCompletion(commander)) &&
         WriteFile(dir / (name + ".1"), base::clidoc::ManPage(commander, manual));
}

bool GenerateTool(const std::filesystem::path& dir, const std::string& name, const base::clidoc::Manual& manual,
                  const std::function<void(Commander&)>& register_commands) {
  base::flag::FlagSet top(name);
  tools::cmd::TopFlags flags;
  flags.Define(top);
  return Generate(dir, top, manual, register_commands);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: morva-gendocs OUTDIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::cerr << "morva-gendocs: cannot create " << dir.string() << ": " << ec.message() << "\n";
    return 1;
  }

  base::flag::FlagSet cli_top("morva-cli");
  client::cmd::cli::TopFlags cli_flags;
  cli_flags.Define(cli_top);
  client::cmd::cli::Env cli_env;
  bool ok = Generate(dir, cli_top, client::cmd::cli::ProgramManual(), [&](Commander& c) {
    for (auto& cmd : client::cmd::cli::ProgramCommands(cli_env)) c.Register(cmd);
  });

  ok = ok && GenerateTool(dir, "kestrap", tools::cmd::kestrap::ProgramManual(),
                          [](Commander& c) { tools::cmd::kestrap::RegisterCommands(c); });
  tools::cmd::tenvey::Env tenvey_env;
  ok = ok && GenerateTool(dir, "tenvey", tools::cmd::tenvey::ProgramManual(),
                          [&](Commander& c) { tools::cmd::tenvey::RegisterCommands(c, tenvey_env); });
  ok = ok && GenerateTool(dir, "vaultine", tools::cmd::vaultine::ProgramManual(),
                          [](Commander& c) { tools::cmd::vaultine::RegisterCommands(c); });
  auto wharfie_env = std::make_shared<const tools::cmd::wharfie::Env>();
  ok = ok && GenerateTool(dir, "wharfie", tools::cmd::wharfie::ProgramManual(),
                          [&](Commander& c) { tools::cmd::wharfie::RegisterCommands(c, wharfie_env); });
  return ok ? 0 : 1;
}
