#include "base/program/program.h"

#include <cstdio>
#include <iostream>

#include "base/core/context.h"
#include "base/program/streams.h"
#include "revision.h"

namespace base::program {
namespace {

class DispatchedCommand final : public subcommands::Command {
 public:
  DispatchedCommand(program::Command cmd, std::ostream& out, std::ostream& err)
      : cmd_(std::move(cmd)), out_(out), err_(err) {}
  std::string Name() const override { return cmd_.name; }
  std::string Synopsis() const override { return cmd_.synopsis; }
  std::string Usage() const override { return cmd_.usage; }
  void SetFlags(flag::FlagSet& f) override { cmd_.set_flags(f); }
  ExitStatus Execute(const Context& ctx, flag::FlagSet& f) override {
    const Call call{.ctx = ctx, .flags = f, .out = out_, .err = err_};
    if (cmd_.required) {
      if (auto line = cmd_.required()) return MissingFlags(call, *line);
    }
    return cmd_.run(call);
  }

 private:
  program::Command cmd_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

std::shared_ptr<subcommands::Command> Dispatched(Command cmd, std::ostream& out, std::ostream& err) {
  return std::make_shared<DispatchedCommand>(std::move(cmd), out, err);
}

ExitStatus MissingFlags(const Call& call, const std::string& line) {
  call.out << line << std::endl;
  call.flags.Usage();
  return ExitStatus::kUsageError;
}

ExitStatus Fail(std::string_view message, std::vector<log::Attr> attrs, std::source_location loc) {
  log::Default().Log(log::Level::kError, message, std::move(attrs), loc);
  return ExitStatus::kFailure;
}

void DefineTopFlags(flag::FlagSet& top, const Program& program, TopFlags& flags) {
  top.BoolVar(&flags.verbose, "verbose", false, "set verbose mode");
  if (program.jsonl_flag) top.BoolVar(&flags.jsonl, "jsonl", false, "output JSON Lines log");
  top.BoolVar(&flags.version, "version", false, "output version");
}

void RegisterCommands(subcommands::Commander& commander, const Program& program) {
  commander.RegisterBuiltins();
  for (const auto& cmd : program.commands) commander.Register(Dispatched(cmd, commander.Out(), commander.Err()));
}

namespace {

// The run from the command line to the command's status.
int Dispatch(int argc, const char* const* argv, const Program& program, std::source_location loc) {
  flag::FlagSet top(subcommands::ProgramName(argc > 0 ? argv[0] : ""));
  TopFlags flags;
  DefineTopFlags(top, program, flags);

  subcommands::Commander commander(top.Name(), &top, std::cout, std::cerr);
  RegisterCommands(commander, program);

  if (auto status = subcommands::ParseTopLevel(commander, top, argc, argv)) return *status;

  if (flags.version) {
    std::cout << "revision: " << MORVA_REVISION << std::endl;
    return 0;
  }
  if (flags.verbose) {
    if (program.set_log_level) {
      program.set_log_level(log::Level::kDebug);
    } else {
      log::ProcessLevel().Set(log::Level::kDebug);
    }
  }

  if (program.prepare) {
    if (auto prepared = program.prepare(flags); !prepared) {
      // Output printed before the failure comes before its line, as it
      // would with unbuffered streams.
      std::cout.flush();
      std::fflush(nullptr);
      log::Default().Log(log::Level::kError, prepared.error().Text(), std::vector<log::Attr>{}, loc);
      return 1;
    }
  }

  Context ctx = Context::Background();
  if (program.signal_grace) {
    SetSignalGrace(*program.signal_grace);
    ctx = SignalContext();
  }
  return static_cast<int>(commander.Execute(ctx, top.Args()));
}

}  // namespace

int Run(int argc, const char* const* argv, const Program& program, std::source_location loc) {
  ReserveStandardDescriptors();
  const StandardStreams streams;
  // A handler the preparation sets (one that reports through the program's
  // client) serves this run only: the previous one is back before Run
  // returns, so main may end what that handler pointed at.
  const log::ScopedDefault run_logger;
  const int status = Dispatch(argc, argv, program, loc);
  // Output that did not arrive is a failure. A status that already says
  // so stays: the command has reported its own failure.
  std::optional<Error> lost = WriteFailure(std::cout);
  if (!lost) lost = WriteFailure(std::cerr);
  if (!lost || status != 0) return status;
  log::Default().Log(log::Level::kError, lost->Text(), std::vector<log::Attr>{}, loc);
  return 1;
}

}  // namespace base::program
