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

#include <iosfwd>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "base/clidoc/manual.h"
#include "base/core/chrono.h"
#include "base/core/error.h"
#include "base/core/function.h"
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

using subcommands::ExitStatus;

// What a command's run is handed by the frame: the run's context, the
// parsed flag set (its Args() are the leftovers, its Usage() explains the
// command on the error stream), and the streams to write to.
struct Call {
  const Context& ctx;
  flag::FlagSet& flags;
  std::ostream& out;
  std::ostream& err;
};

// One command of a program, as its table lists it:
//
//   base::program::Command PingCommand(const Env& env) {
//     auto cmd = std::make_shared<pingCommand>();  // the flag fields
//     return {
//         .name = "ping",
//         .synopsis = "handle ping api",
//         .usage = "ping:\n  Call the ping API once.\n",
//         .set_flags = [cmd](base::flag::FlagSet& f) { f.BoolVar(&cmd->infinite, ...); },
//         .run = [cmd, &env](const base::program::Call& call) { ... },
//     };
//   }
struct Command {
  std::string name;
  // One line for the command list.
  std::string synopsis;
  // Shown as it is, before the flag listing; ends with a newline.
  std::string usage;
  // Resets the command's flag fields to their defaults and defines them on
  // the set. Called again on a fresh set whenever the command is explained.
  std::function<void(flag::FlagSet&)> set_flags = [](flag::FlagSet&) {};
  // The check of the required flags, after the command line is parsed and
  // before run: the line for a missing (or out-of-range) flag, which
  // MissingFlags reports, or nothing. Empty: nothing is required.
  std::function<std::optional<std::string>()> required{};
  std::function<ExitStatus(const Call&)> run;
};

// A program's command table, in registration order.
using Commands = std::vector<Command>;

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

// For Command::required: `line` when `missing`, otherwise nothing.
inline std::optional<std::string> MissingIf(bool missing, std::string line) {
  if (missing) return line;
  return std::nullopt;
}

// A required flag is missing (or out of range): the line on the output
// stream, then the command's explanation on the error stream, status 2.
ExitStatus MissingFlags(const Call& call, const std::string& line);

// A command failed: `message` logged at Error with the attributes (the
// error among them, where the command puts it) as coming from `loc`, the
// caller; status 1.
ExitStatus Fail(std::string_view message, std::vector<log::Attr> attrs = {},
                std::source_location loc = std::source_location::current());

// The command of a table as the dispatcher runs it; `out` and `err` are
// the streams its calls are handed.
std::shared_ptr<subcommands::Command> Dispatched(Command cmd, std::ostream& out, std::ostream& err);

}  // namespace base::program
