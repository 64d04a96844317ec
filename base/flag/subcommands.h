// The subcommand dispatcher shared by all programs: a program's top-level
// flags, then a command word, then the command's own flags. Texts, streams
// and exit statuses follow the usual Go subcommands library, which the
// programs' users and scripts depend on.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/context.h"
#include "base/flag/flag.h"

namespace base::subcommands {

enum class ExitStatus { kSuccess = 0, kFailure = 1, kUsageError = 2 };

class Command {
 public:
  virtual ~Command() = default;
  virtual std::string Name() const = 0;
  // One line for the command list.
  virtual std::string Synopsis() const = 0;
  // Shown as it is, before the flag listing; ends with a newline.
  virtual std::string Usage() const = 0;
  // Resets the command's flag fields to their defaults and defines them on
  // `f`. Called again on a fresh set whenever the command is explained.
  virtual void SetFlags(flag::FlagSet& f) = 0;
  // `f` is the parsed flag set (its Args() are the leftovers, its Usage()
  // explains the command on standard error). What a program's commands
  // share (a REST client, settings) they receive when they are built.
  virtual ExitStatus Execute(const Context& ctx, flag::FlagSet& f) = 0;
};

// Go's path.Base: the last element of `path`, trailing slashes removed;
// "/" when only slashes remain, "." for an empty path.
std::string ProgramName(std::string_view path);

class Commander {
 public:
  // `top` (may be null: no top-level flags) must outlive the commander; its
  // output becomes `err` and its usage the top-level explanation on `err`.
  Commander(std::string name, flag::FlagSet* top, std::ostream& out, std::ostream& err);
  Commander(const Commander&) = delete;
  Commander& operator=(const Commander&) = delete;

  // Adds `cmd` to `group` (created on first use; "" is the unnamed group).
  void Register(std::shared_ptr<Command> cmd, const std::string& group = "");
  // Registers help, flags and commands, in that order, in the unnamed group.
  void RegisterBuiltins();
  std::shared_ptr<Command> HelpCommand();
  std::shared_ptr<Command> FlagsCommand();
  std::shared_ptr<Command> CommandsCommand();

  // Lists the named top-level flag in the top-level usage instead of the
  // hint to run "<name> flags". Aborts when `name` is not defined there.
  void ImportantFlag(std::string name);

  // Runs the command named by args[0] with the remaining arguments:
  // no argument or an unknown name prints the top-level usage on `err`
  // (status 2); a bad command line prints the flag parser's message and
  // the command's explanation on `err` (status 2); otherwise the command's
  // own status.
  ExitStatus Execute(const Context& ctx, const std::vector<std::string>& args);

  // The top-level usage: the synopsis line, the commands of each group
  // sorted by name, and the top-level flags hint.
  void Explain(std::ostream& w) const;
  // A command's Usage() text followed by its flag listing.
  void ExplainCommand(std::ostream& w, Command& cmd) const;

  const std::string& Name() const { return name_; }
  std::ostream& Out() const { return out_; }
  std::ostream& Err() const { return err_; }
  flag::FlagSet* TopFlags() const { return top_; }

  struct Group {
    std::string name;
    std::vector<std::shared_ptr<Command>> commands;  // registration order
  };
  const std::vector<Group>& Groups() const { return groups_; }

  // The first command named `name`, in group then registration order.
  Command* Find(std::string_view name) const;

 private:
  void ExplainGroup(std::ostream& w, const Group& g) const;

  std::string name_;
  flag::FlagSet* top_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<Group> groups_;
  std::vector<std::string> important_;
};

// Parses the top-level flags from argv[1..] the way Go's ExitOnError sets
// do, but hands back the exit status instead of exiting: 2 after a parse
// error (message and top-level usage on the top set's output), 0 after
// -h/-help (usage only), nothing when the program should go on.
std::optional<int> ParseTopLevel(Commander& commander, flag::FlagSet& top, int argc, const char* const* argv);

}  // namespace base::subcommands
