/*
 * Dispatches a command line to one of the registered commands and prints the help for all of them.
 * Commander::Execute looks up the first argument, lets that command define its flags on a new set,
 * parses the rest and runs it. The built-in commands take the same path and read the commander's
 * groups and top-level flags to describe the program. ParseTopLevel handles the flags before the
 * subcommand and returns an exit status only when the program should stop. Help that was asked for
 * through the help command goes to Out(), usage after a mistake to Err().
 */
#include "base/flag/subcommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace base::subcommands {
namespace {

// "%-15s": names longer than the field are not cut.
std::string PadRight(std::string s, size_t width) {
  // The comparison also keeps the unsigned subtraction from wrapping. With width 15, "help" gets
  // 11 spaces.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A command's flag listing, from a fresh set so that no parse state shows.
void PrintFlags(std::ostream& w, Command& cmd) {
  flag::FlagSet sub(cmd.Name());
  sub.SetOutput(w);
  // Defining a flag writes its default into the variable behind it, so a listing can reset values
  // that the command's own parse stored earlier.
  cmd.SetFlags(sub);
  sub.PrintDefaults();
}

// The built-ins see the commander they belong to; it outlives them in
// every program because they are only reachable through it. They take no
// flags of their own.
class BuiltinCommand : public Command {
 public:
  explicit BuiltinCommand(Commander& c) : c_(c) {}
  void SetFlags(flag::FlagSet&) override {}

 protected:
  Commander& c_;
};

class HelpBuiltin final : public BuiltinCommand {
 public:
  using BuiltinCommand::BuiltinCommand;
  std::string Name() const override { return "help"; }
  std::string Synopsis() const override { return "describe subcommands and their syntax"; }
  std::string Usage() const override {
    return "help [<subcommand>]:\n"
           "\tWith an argument, prints detailed information on the use of\n"
           "\tthe specified subcommand. With no argument, print a list of\n"
           "\tall commands and a brief description of each.\n";
  }
  // An unknown name gets its own message and then falls through to the usage, which more than one
  // argument reaches directly.
  ExitStatus Execute(const Context&, flag::FlagSet& f) override {
    if (f.NArg() == 0) {
      c_.Explain(c_.Out());
      return ExitStatus::kSuccess;
    }
    if (f.NArg() == 1) {
      if (Command* cmd = c_.Find(f.Arg(0))) {
        c_.ExplainCommand(c_.Out(), *cmd);
        return ExitStatus::kSuccess;
      }
      c_.Err() << "Subcommand " << f.Arg(0) << " not understood\n";
    }
    f.Usage();
    return ExitStatus::kUsageError;
  }
};

class FlagsBuiltin final : public BuiltinCommand {
 public:
  using BuiltinCommand::BuiltinCommand;
  std::string Name() const override { return "flags"; }
  std::string Synopsis() const override { return "describe all known top-level flags"; }
  std::string Usage() const override {
    return "flags [<subcommand>]:\n"
           "\tWith an argument, print all flags of <subcommand>. Else,\n"
           "\tprint a description of all known top-level flags.  (The basic\n"
           "\thelp information only discusses the most generally important\n"
           "\ttop-level flags.)\n";
  }
  ExitStatus Execute(const Context&, flag::FlagSet& f) override {
    if (f.NArg() > 1) {
      f.Usage();
      return ExitStatus::kUsageError;
    }
    if (f.NArg() == 0) {
      if (c_.TopFlags() == nullptr) {
        c_.Out() << "No top-level flags are defined.\n";
      } else {
        // Goes to the top set's own output, which the Commander constructor points at the error
        // stream.
        c_.TopFlags()->PrintDefaults();
      }
      return ExitStatus::kSuccess;
    }
    if (Command* cmd = c_.Find(f.Arg(0))) {
      PrintFlags(c_.Out(), *cmd);
      return ExitStatus::kSuccess;
    }
    c_.Err() << "Subcommand " << f.Arg(0) << " not understood\n";
    // An unknown name is a failure here, without the usage, whereas `help` reports it as a usage
    // error.
    return ExitStatus::kFailure;
  }
};

class CommandsBuiltin final : public BuiltinCommand {
 public:
  using BuiltinCommand::BuiltinCommand;
  std::string Name() const override { return "commands"; }
  std::string Synopsis() const override { return "list all command names"; }
  std::string Usage() const override {
    return "commands:\n"
           "\tPrint a list of all commands.\n";
  }
  ExitStatus Execute(const Context&, flag::FlagSet& f) override {
    if (f.NArg() != 0) {
      f.Usage();
      return ExitStatus::kUsageError;
    }
    // Lists groups in the order they were first used and commands in registration order within
    // them, unlike the sorted help text.
    for (const auto& g : c_.Groups()) {
      for (const auto& cmd : g.commands) c_.Out() << cmd->Name() << "\n";
    }
    return ExitStatus::kSuccess;
  }
};

}  // namespace

// Returns the last path element: "/usr/bin/prog//" loses its trailing slashes and gives "prog".
// The trimming stops at one character, so a path of slashes alone becomes "/", which is returned
// before the cut below could leave it empty.
std::string ProgramName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  if (size_t i = path.rfind('/'); i != std::string_view::npos) path.remove_prefix(i + 1);
  return std::string(path);
}

Commander::Commander(std::string name, flag::FlagSet* top, std::ostream& out, std::ostream& err)
    : name_(std::move(name)), top_(top), out_(out), err_(err) {
  if (top_ != nullptr) {
    top_->SetOutput(err_);
    // The callback holds `this`, so the commander must stay where it is and be alive whenever the
    // top set prints its usage.
    top_->SetUsage([this] { Explain(err_); });
  }
}

// A group comes into being with its first command. Names are not checked for duplicates; Find
// returns the earliest match, going group by group.
void Commander::Register(std::shared_ptr<Command> cmd, const std::string& group) {
  auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.name == group; });
  if (it == groups_.end()) {
    groups_.push_back(Group{group, {}});
    it = std::prev(groups_.end());
  }
  it->commands.push_back(std::move(cmd));
}

// These three only create the command, they do not register it. Each holds a reference to this
// commander and must not be used after it is gone.
std::shared_ptr<Command> Commander::HelpCommand() { return std::make_shared<HelpBuiltin>(*this); }
std::shared_ptr<Command> Commander::FlagsCommand() { return std::make_shared<FlagsBuiltin>(*this); }
std::shared_ptr<Command> Commander::CommandsCommand() { return std::make_shared<CommandsBuiltin>(*this); }

void Commander::RegisterBuiltins() {
  Register(HelpCommand());
  Register(FlagsCommand());
  Register(CommandsCommand());
}

// The flag must already be defined on the top set, so call this after the definitions. Explain
// relies on the check when it looks the name up again.
void Commander::ImportantFlag(std::string name) {
  if (top_ == nullptr || top_->Lookup(name) == nullptr) {
    // std::endl flushes the message, because abort does not flush streams.
    err_ << "Important flag (" << name << ") is not defined" << std::endl;
    std::abort();
  }
  important_.push_back(std::move(name));
}

// The pointer is owned by the group's shared_ptr and is null when no command matches.
Command* Commander::Find(std::string_view name) const {
  for (const auto& g : groups_) {
    for (const auto& cmd : g.commands) {
      if (cmd->Name() == name) return cmd.get();
    }
  }
  return nullptr;
}

ExitStatus Commander::Execute(const Context& ctx, const std::vector<std::string>& args) {
  Command* cmd = args.empty() ? nullptr : Find(args.front());
  if (cmd == nullptr) {
    Explain(err_);
    return ExitStatus::kUsageError;
  }
  // A new set for each call, so flags set in an earlier run do not count in this one.
  flag::FlagSet f(args.front());
  f.SetOutput(err_);
  f.SetUsage([this, cmd] { ExplainCommand(err_, *cmd); });
  cmd->SetFlags(f);
  if (!f.Parse(std::vector<std::string>(args.begin() + 1, args.end()))) {
    // Parse has already printed the message and usage. A -h for a subcommand also ends here, as a
    // usage error, while at top level it gives status 0.
    return ExitStatus::kUsageError;
  }
  return cmd->Execute(ctx, f);
}

void Commander::Explain(std::ostream& w) const {
  w << "Usage: " << name_ << " <flags> <subcommand> <subcommand args>\n\n";
  std::vector<const Group*> groups;
  // Pointers are sorted so that the groups themselves keep their order. The unnamed group sorts
  // first, since "" precedes every other name.
  for (const auto& g : groups_) groups.push_back(&g);
  std::stable_sort(groups.begin(), groups.end(), [](const Group* a, const Group* b) { return a->name < b->name; });
  for (const Group* g : groups) ExplainGroup(w, *g);
  if (top_ == nullptr) {
    w << "\nNo top level flags.\n";
    return;
  }
  if (important_.empty()) {
    bool has_flags = false;
    // Visits the flags just to learn whether there is one, so that the hint is not printed for an
    // empty list.
    top_->VisitAll([&](const flag::Flag&) { has_flags = true; });
    if (has_flags) w << "\nUse \"" << name_ << " flags\" for a list of top-level flags\n";
    return;
  }
  std::vector<std::string> important = important_;
  std::sort(important.begin(), important.end());
  w << "\nTop-level flags (use \"" << name_ << " flags\" for a full list):\n";
  for (const auto& name : important) {
    const flag::Flag* f = top_->Lookup(name);
    w << "  -" << f->name << "=" << f->def_value << ": " << f->usage << "\n";
  }
}

void Commander::ExplainGroup(std::ostream& w, const Group& g) const {
  if (g.commands.empty()) return;
  if (g.name.empty()) {
    w << "Subcommands:\n";
  } else {
    w << "Subcommands for " << g.name << ":\n";
  }
  // Sorted for display only: dispatch and `commands` keep registration order.
  std::vector<const Command*> sorted;
  for (const auto& cmd : g.commands) sorted.push_back(cmd.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  for (const Command* cmd : sorted) {
    w << "\t" << PadRight(cmd->Name(), 15) << "  " << cmd->Synopsis() << "\n";
  }
  w << "\n";
}

void Commander::ExplainCommand(std::ostream& w, Command& cmd) const {
  // No newline is added, so a command's Usage() must end its own last line or the flag listing
  // would run into it.
  w << cmd.Usage();
  PrintFlags(w, cmd);
}

// An empty result means carry on with top.Args(). Otherwise it is the exit status: 0 when help was
// requested, 2 for any other parse error.
std::optional<int> ParseTopLevel(Commander& commander, flag::FlagSet& top, int argc, const char* const* argv) {
  (void)commander;  // its constructor already made the top set explain the program
  std::vector<std::string> args;
  // Starts at 1 to skip the program name, which Parse does not expect.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  auto r = top.Parse(std::move(args));
  if (r) return std::nullopt;
  return r.error() == flag::kErrHelp ? 0 : 2;
}

}  // namespace base::subcommands
