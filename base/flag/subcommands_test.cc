/*
 * Sends command lines through a commander that writes to string streams, then compares the exit
 * status and the text on each stream, spaces included. The fixture builds a program with two
 * top-level flags, the built-ins and two commands, one of which records the flags and arguments
 * that reached it. Command lines sit in tables, so a new case is usually one more row. Tests
 * outside the fixture build their own commander to vary the groups, the top-level flag set and the
 * important flags, and the last one checks how a program name is taken from a path.
 */
#include "base/flag/subcommands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace base::subcommands {
namespace {

// A command shaped like the programs' own: a few flags and a body that
// records what it was given.
class UserCommand final : public Command {
 public:
  std::string Name() const override { return "user"; }
  std::string Synopsis() const override { return "handle user api"; }
  std::string Usage() const override { return "user -method get:\n  Get a user.\n"; }
  void SetFlags(flag::FlagSet& f) override {
    // Defining a flag also puts its default into the field, so method is "get" by the time Execute
    // runs without -method, although the member has no initial value of its own.
    f.StringVar(&method, "method", "get", "http method");
    f.BoolVar(&exclusion, "exclusion", false, "update exclusion");
  }
  ExitStatus Execute(const Context&, flag::FlagSet& f) override {
    ran = true;
    args = f.Args();
    // "-method fail" is the way for a test to get a status from the command itself, which the
    // commander must hand on unchanged.
    return method == "fail" ? ExitStatus::kFailure : ExitStatus::kSuccess;
  }

  std::string method;
  bool exclusion = false;
  // Set by Execute and not reset by SetFlags, so it tells whether the command ran at any time in
  // the current test; googletest builds a new fixture for each one.
  bool ran = false;
  std::vector<std::string> args;
};

// A command without flags, so its whole explanation is its Usage() text. Name and synopsis come
// from the test, which lets one class fill groups, test column widths and shadow another command.
class PlainCommand final : public Command {
 public:
  PlainCommand(std::string name, std::string synopsis) : name_(std::move(name)), synopsis_(std::move(synopsis)) {}
  std::string Name() const override { return name_; }
  std::string Synopsis() const override { return synopsis_; }
  std::string Usage() const override { return name_ + ":\n  Do it.\n"; }
  void SetFlags(flag::FlagSet&) override {}
  ExitStatus Execute(const Context&, flag::FlagSet&) override { return ExitStatus::kSuccess; }

 private:
  std::string name_, synopsis_;
};

// Commands appear by name, not in the order the fixture registers them. Names are padded to 15
// columns and followed by two spaces: "archive" (7) gets 10 spaces, "commands" (8) gets 9. Of the
// two blank lines, the first closes the group and the second belongs to the hint.
const char kTopUsage[] =
    "Usage: prog <flags> <subcommand> <subcommand args>\n"
    "\n"
    "Subcommands:\n"
    "\tarchive          pack the logs\n"
    "\tcommands         list all command names\n"
    "\tflags            describe all known top-level flags\n"
    "\thelp             describe subcommands and their syntax\n"
    "\tuser             handle user api\n"
    "\n"
    "\n"
    "Use \"prog flags\" for a list of top-level flags\n";

// The listing follows flag names, so exclusion comes before method although SetFlags defines it
// second. A string default is shown in quotes, while a boolean that defaults to false shows
// neither a type word nor a default.
const char kUserExplained[] =
    "user -method get:\n  Get a user.\n"
    "  -exclusion\n    \tupdate exclusion\n"
    "  -method string\n    \thttp method (default \"get\")\n";

const char kHelpUsage[] =
    "help [<subcommand>]:\n"
    "\tWith an argument, prints detailed information on the use of\n"
    "\tthe specified subcommand. With no argument, print a list of\n"
    "\tall commands and a brief description of each.\n";

const char kFlagsUsage[] =
    "flags [<subcommand>]:\n"
    "\tWith an argument, print all flags of <subcommand>. Else,\n"
    "\tprint a description of all known top-level flags.  (The basic\n"
    "\thelp information only discusses the most generally important\n"
    "\ttop-level flags.)\n";

const char kCommandsUsage[] = "commands:\n\tPrint a list of all commands.\n";

// What "flags" alone prints, expected on the error stream; "flags user" is expected on the output
// stream instead.
const char kTopDefaults[] =
    "  -verbose\n    \tset verbose mode\n"
    "  -version\n    \toutput version\n";

// A program frame: top-level flags, the built-ins, then the program's
// commands registered out of name order.
class CommanderTest : public ::testing::Test {
 protected:
  // Registering user before archive gives an order that differs from the sorted one, so the tests
  // can tell the two apart. Member initializers run before this body, so user_ is already built
  // here although it is declared after cdr_.
  CommanderTest() : top_("prog"), cdr_("prog", &top_, out_, err_) {
    top_.BoolVar(&verbose_, "verbose", false, "set verbose mode");
    top_.BoolVar(&version_, "version", false, "output version");
    cdr_.RegisterBuiltins();
    cdr_.Register(user_);
    cdr_.Register(std::make_shared<PlainCommand>("archive", "pack the logs"));
  }

  // The list starts at the command word; unlike the argv given to ParseTopLevel, it has no program
  // name in front.
  ExitStatus run(std::vector<std::string> args) { return cdr_.Execute(Context::Background(), args); }

  bool verbose_ = false, version_ = false;
  // The streams and top_ must stay declared before cdr_, which keeps references to the streams and
  // a pointer to the set: members are built in this order and destroyed in reverse.
  std::ostringstream out_, err_;
  flag::FlagSet top_;
  Commander cdr_;
  std::shared_ptr<UserCommand> user_ = std::make_shared<UserCommand>();
};

TEST_F(CommanderTest, DispatchTextsStreamsAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    ExitStatus status;
    std::string out, err;
  };
  // Shared by help and flags, which differ in the rest: "help nope" adds its own usage and gives
  // kUsageError, "flags nope" prints this line alone and gives kFailure.
  const std::string not_understood = "Subcommand nope not understood\n";
  // Rows go from dispatch errors through the flag parser's errors to the built-ins. "User" fails
  // because names are case-sensitive. "user -h" counts as a usage error with status 2, whereas -h
  // before the command word gives 0 in ParseTopLevel.
  const std::vector<Case> cases = {
      {{}, ExitStatus::kUsageError, "", kTopUsage},
      {{"nope"}, ExitStatus::kUsageError, "", kTopUsage},
      {{"User"}, ExitStatus::kUsageError, "", kTopUsage},
      {{"user", "-h"}, ExitStatus::kUsageError, "", kUserExplained},
      {{"user", "-bogus"},
       ExitStatus::kUsageError,
       "",
       std::string("flag provided but not defined: -bogus\n") + kUserExplained},
      {{"user", "-exclusion=maybe"},
       ExitStatus::kUsageError,
       "",
       std::string("invalid boolean value \"maybe\" for -exclusion: parse error\n") + kUserExplained},
      {{"user", "-method"},
       ExitStatus::kUsageError,
       "",
       std::string("flag needs an argument: -method\n") + kUserExplained},
      {{"user", "-method", "fail"}, ExitStatus::kFailure, "", ""},

      {{"help"}, ExitStatus::kSuccess, kTopUsage, ""},
      {{"help", "user"}, ExitStatus::kSuccess, kUserExplained, ""},
      {{"help", "help"}, ExitStatus::kSuccess, kHelpUsage, ""},
      {{"help", "nope"}, ExitStatus::kUsageError, "", not_understood + kHelpUsage},
      {{"help", "user", "archive"}, ExitStatus::kUsageError, "", kHelpUsage},
      {{"help", "-x"}, ExitStatus::kUsageError, "", std::string("flag provided but not defined: -x\n") + kHelpUsage},

      {{"flags"}, ExitStatus::kSuccess, "", kTopDefaults},
      {{"flags", "user"},
       ExitStatus::kSuccess,
       "  -exclusion\n    \tupdate exclusion\n"
       "  -method string\n    \thttp method (default \"get\")\n",
       ""},
      {{"flags", "archive"}, ExitStatus::kSuccess, "", ""},
      {{"flags", "nope"}, ExitStatus::kFailure, "", not_understood},
      {{"flags", "user", "help"}, ExitStatus::kUsageError, "", kFlagsUsage},

      {{"commands"}, ExitStatus::kSuccess, "help\nflags\ncommands\nuser\narchive\n", ""},
      {{"commands", "user"}, ExitStatus::kUsageError, "", kCommandsUsage},
  };
  // The same commander serves all rows, so both streams are emptied before each run; otherwise a
  // row would also see the text of the rows before it.
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    out_.str("");
    err_.str("");
    EXPECT_EQ(run(c.args), c.status) << joined;
    EXPECT_EQ(out_.str(), c.out) << joined;
    EXPECT_EQ(err_.str(), c.err) << joined;
  }
  // Explaining the commands must not change the order of `commands`.
  out_.str("");
  // The usage sorts commands by name, so sorting the stored group in place would put archive first
  // here.
  EXPECT_EQ(run({"commands"}), ExitStatus::kSuccess);
  EXPECT_EQ(out_.str(), "help\nflags\ncommands\nuser\narchive\n");
}

TEST_F(CommanderTest, CommandGetsItsFlagsAndLeftovers) {
  // Two dashes work like one, and parsing stops at the first argument that is not a flag. Hence
  // "-verbose" after "rest" stays a leftover, and the top-level flag of that name is not touched.
  EXPECT_EQ(run({"user", "--method=post", "-exclusion", "rest", "-verbose"}), ExitStatus::kSuccess);
  EXPECT_TRUE(user_->ran);
  EXPECT_EQ(user_->method, "post");
  EXPECT_TRUE(user_->exclusion);
  EXPECT_EQ(user_->args, (std::vector<std::string>{"rest", "-verbose"}));
  EXPECT_FALSE(verbose_);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(CommanderTest, FirstRegisteredNameWins) {
  cdr_.Register(std::make_shared<PlainCommand>("user", "shadowed"));
  EXPECT_EQ(run({"user"}), ExitStatus::kSuccess);
  // Both commands named user return kSuccess, so the status cannot tell them apart; only the
  // record in user_ can.
  EXPECT_TRUE(user_->ran);
}

TEST_F(CommanderTest, ParseTopLevelLikeExitOnError) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<int> status;
    std::string err;
    // What the flag set still holds after parsing. The flag that ends the parse is consumed: "-h
    // user" leaves just "user".
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/prog", "-verbose", "user", "-x"}, std::nullopt, "", {"user", "-x"}},
      {{"prog"}, std::nullopt, "", {}},
      {{"prog", "-h", "user"}, 0, kTopUsage, {"user"}},
      {{"prog", "-help"}, 0, kTopUsage, {}},
      {{"prog", "-jsonl", "user"}, 2, std::string("flag provided but not defined: -jsonl\n") + kTopUsage, {"user"}},
  };
  // Each row needs a new flag set and commander, because the set keeps the values and leftovers of
  // its last parse. The commands match the fixture's, so kTopUsage fits here too; its hint names
  // no flags, and one defined flag is enough to bring it up.
  for (const auto& c : cases) {
    err_.str("");
    flag::FlagSet f("prog");
    bool v = false;
    f.BoolVar(&v, "verbose", false, "set verbose mode");
    Commander local("prog", &f, out_, err_);
    local.RegisterBuiltins();
    local.Register(user_);
    local.Register(std::make_shared<PlainCommand>("archive", "pack the logs"));
    // The vector has no null pointer after its last element, so argc alone marks the end of argv.
    EXPECT_EQ(ParseTopLevel(local, f, static_cast<int>(c.argv.size()), c.argv.data()), c.status) << c.argv.back();
    EXPECT_EQ(err_.str(), c.err) << c.argv.back();
    EXPECT_EQ(f.Args(), c.left) << c.argv.back();
  }
  // The output stream is not emptied in the loop, so this one check covers all rows.
  EXPECT_EQ(out_.str(), "");
}

TEST(Commander, GroupsAndLongNamesInTheTopLevelUsage) {
  std::ostringstream out, err;
  flag::FlagSet top("tool");
  Commander cdr("tool", &top, out, err);
  // The named group is created first, yet the unnamed one is expected first. The 19-letter name
  // overruns the 15-column field and still keeps its two spaces, while "zeta" is padded with 13.
  cdr.Register(std::make_shared<PlainCommand>("zeta", "last"), "queues");
  cdr.Register(std::make_shared<PlainCommand>("a-very-long-command", "not cut"));
  cdr.Explain(out);
  // No top-level flag defined: no hint to list them.
  EXPECT_EQ(out.str(),
            "Usage: tool <flags> <subcommand> <subcommand args>\n\n"
            "Subcommands:\n"
            "\ta-very-long-command  not cut\n"
            "\n"
            "Subcommands for queues:\n"
            "\tzeta             last\n"
            "\n");
}

TEST(Commander, WithoutTopLevelFlagSet) {
  std::ostringstream out, err;
  Commander cdr("tool", nullptr, out, err);
  cdr.RegisterBuiltins();
  EXPECT_EQ(cdr.Execute(Context::Background(), {"flags"}), ExitStatus::kSuccess);
  // With no flag set the message goes to the output stream, and its wording differs from the line
  // that ends the top-level usage below.
  EXPECT_EQ(out.str(), "No top-level flags are defined.\n");
  out.str("");
  EXPECT_EQ(cdr.Execute(Context::Background(), {"help"}), ExitStatus::kSuccess);
  // Only the tail is compared: help sorts last among the built-ins, so its line comes directly
  // before the closing text.
  EXPECT_TRUE(
      out.str().ends_with("\thelp             describe subcommands and their syntax\n"
                          "\n"
                          "\nNo top level flags.\n"))
      << out.str();
}

TEST(Commander, ImportantFlagsReplaceTheHint) {
  std::ostringstream out, err;
  flag::FlagSet top("tool");
  bool verbose = false;
  std::string level;
  top.BoolVar(&verbose, "verbose", false, "set verbose mode");
  top.StringVar(&level, "level", "info", "log level");
  Commander cdr("tool", &top, out, err);
  // The flags must be defined before this call, which aborts on an unknown name. Marking verbose
  // first shows that the listing goes by name instead, with level on top. No command is
  // registered, so the usage has no "Subcommands:" heading.
  cdr.ImportantFlag("verbose");
  cdr.ImportantFlag("level");
  cdr.Explain(out);
  EXPECT_EQ(out.str(),
            "Usage: tool <flags> <subcommand> <subcommand args>\n\n"
            "\nTop-level flags (use \"tool flags\" for a full list):\n"
            "  -level=info: log level\n"
            "  -verbose=false: set verbose mode\n");
}

TEST(ProgramName, LastPathElement) {
  // Covers the two special results and the slash handling: "a/b//" first loses its trailing
  // slashes, and what follows the last remaining slash is "b".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},        {"/", "/"},         {"///", "/"},
      {"prog", "prog"}, {"./prog", "prog"}, {"/usr/bin/morva-cli", "morva-cli"},
      {"a/b//", "b"},   {"a//b", "b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ProgramName(in), want) << in;
}

}  // namespace
}  // namespace base::subcommands
