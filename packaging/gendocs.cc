// morva-gendocs OUTDIR: writes the bash, zsh and fish completion files and
// the manual page of each of the five programs into OUTDIR, from the same
// top-level flags, command registries and manual tables the programs use.
// Each page names the other four under SEE ALSO.
// Run by the build; not installed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/clidoc/render.h"
#include "base/program/program.h"
#include "client/cmd/cli/commands.h"
#include "tools/cmd/kestrap/program.h"
#include "tools/cmd/tenvey/program.h"
#include "tools/cmd/vaultine/program.h"
#include "tools/cmd/wharfie/program.h"

namespace {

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

const std::vector<std::string> kPrograms = {"morva-cli", "kestrap", "tenvey", "vaultine", "wharfie"};

// The four files of one program, from its dispatcher as the frame builds it.
bool Generate(const std::filesystem::path& dir, const std::string& name, const base::program::Program& program) {
  static std::ostream discard(nullptr);
  base::flag::FlagSet top(name);
  base::program::TopFlags flags;
  base::program::DefineTopFlags(top, program, flags);
  base::subcommands::Commander commander(top.Name(), &top, discard, discard);
  base::program::RegisterCommands(commander, program);
  base::clidoc::Manual manual = *program.manual;
  for (const auto& other : kPrograms) {
    if (other != name) manual.see_also.push_back(other);
  }
  return WriteFile(dir / (name + ".bash"), base::clidoc::BashCompletion(commander)) &&
         WriteFile(dir / ("_" + name), base::clidoc::ZshCompletion(commander)) &&
         WriteFile(dir / (name + ".fish"), base::clidoc::FishCompletion(commander)) &&
         WriteFile(dir / (name + ".1"), base::clidoc::ManPage(commander, manual));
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

  // The programs' settings records stay empty: documenting reads none.
  client::cmd::cli::Env cli_env;
  tools::cmd::tenvey::Env tenvey_env;
  tools::cmd::wharfie::Env wharfie_env;
  return Generate(dir, "morva-cli", client::cmd::cli::MakeProgram(cli_env)) &&
                 Generate(dir, "kestrap", tools::cmd::kestrap::MakeProgram()) &&
                 Generate(dir, "tenvey", tools::cmd::tenvey::MakeProgram(tenvey_env)) &&
                 Generate(dir, "vaultine", tools::cmd::vaultine::MakeProgram()) &&
                 Generate(dir, "wharfie", tools::cmd::wharfie::MakeProgram(wharfie_env))
             ? 0
             : 1;
}
