// The frame of the five programs: one run from the command line to the exit
// status. A program describes itself once (its top-level flags, commands,
// manual and preparation); its main hands that description to Run, and
// morva-gendocs renders the same description into completion files and a
// manual page:
//
//   int main(int argc, char** argv) {
//     wharfie::Env env;
//     return base::program::Run(argc, argv, wharfie::MakeProgram(env));
//   }
#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "base/clidoc/manual.h"
#include "base/core/error.h"
#include "base/flag/flag.h"
#include "base/flag/subcommands.h"
#include "base/log/log.h"

namespace base::program {

// The top-level flags. Every program has -verbose and -version; -jsonl
// only where Program::jsonl_flag says so.
struct TopFlags {
  bool verbose = false;
  bool jsonl = false;
  bool version = false;
};

using Commands = std::vector<std::shared_ptr<subcommands::Command>>;

struct Program {
  // Whether the program has the -jsonl flag.
  bool jsonl_flag = false;
  // The program's own commands, registered after the built-ins in this
  // order (the program's command table).
  Commands commands{};
  // What the manual page says beyond the command line.
  const clidoc::Manual* manual = nullptr;
  // How -verbose sets the process level to Debug; empty: silently.
  std::function<void(log::Level)> set_log_level{};
  // The preparation, run after the log level is set and before dispatch,
  // whatever the command (help and the built-ins included): it reads the
  // settings into the place the commands were given when they were built.
  // A failure ends the run before any command: its text is logged at Error
  // and the exit status is 1. Empty: nothing to prepare.
  std::function<Result<void>(const TopFlags& flags)> prepare{};
  // When set, the command's context is cancelled by the first SIGINT or
  // SIGTERM, and the process has this grace to end by itself afterwards.
  // Otherwise the context is Background (a command that wants the signals
  // takes them itself).
  std::optional<std::chrono::nanoseconds> signal_grace{};
};

// Defines the program's top-level flags on `top`, bound to `flags`.
void DefineTopFlags(flag::FlagSet& top, const Program& program, TopFlags& flags);

// Registers the built-in commands, then the program's commands.
void RegisterCommands(subcommands::Commander& commander, const Program& program);

// Runs the program and returns its exit status: 0 success, 1 failure, 2
// usage error. First descriptors 0 to 2 are made sure to be open, and
// std::cout and std::cerr are held as StandardStreams says (streams.h).
// `-version` and top-level `-h`/`-help` return before any preparation; a
// bad top-level flag returns 2. Output on std::cout or std::cerr that could
// not be written turns a status 0 into 1, with the write's error logged at
// Error ("write /dev/stdout: no space left on device"); another status
// stays. A failed preparation and a failed write are logged as coming from
// `loc`, the caller (the program's main). Nothing here ends the process:
// main returns (or exits with) the status.
int Run(int argc, const char* const* argv, const Program& program,
        std::source_location loc = std::source_location::current());

// A required flag is missing (or out of range): the line on standard
// output, then the command's explanation on standard error, status 2.
inline subcommands::ExitStatus MissingFlags(flag::FlagSet& f, const std::string& line) {
  std::cout << line << std::endl;
  f.Usage();
  return subcommands::ExitStatus::kUsageError;
}

}  // namespace base::program
