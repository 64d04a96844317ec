/*
 * Renders one small program as bash, zsh and fish completions and as a manual page, then looks for
 * telling fragments in the text. The fixture registers the built-in commands and one sample
 * command whose flags cover a boolean, free text, fixed words and file names. Each renderer reads
 * the commander afresh, so a test may still add top-level flags before it renders. The fragments
 * pin the quoting rules of each output format, and no shell or man program is run.
 */
#include "base/clidoc/render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace base::clidoc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A flag value that carries its own fixed words: the flag gets them from the static Choices, with
// no SetChoices call. Set accepts other words too, so the list is only a hint for completion.
struct Kind {
  std::string value;
  Result<void> Set(std::string_view text) {
    value = text;
    return {};
  }
  std::string String() const { return value; }
  static std::vector<std::string> Choices() { return {"alpha", "beta"}; }
};

// The file-name counterpart: IsPath on the type marks the flag as a path, as SetPath does for a
// plain string flag.
struct PathValue {
  std::string value;
  Result<void> Set(std::string_view text) {
    value = text;
    return {};
  }
  std::string String() const { return value; }
  static bool IsPath() { return true; }
};

class FetchCommand : public subcommands::Command {
 public:
  std::string Name() const override { return "fetch"; }
  std::string Synopsis() const override { return "fetch [things]"; }
  // The last line tries the roff escapes together: a leading dot, a backslash and a minus sign.
  std::string Usage() const override { return "fetch -kind alpha:\n  Fetch.\n.starts with a dot \\ and -dash\n"; }
  void SetFlags(flag::FlagSet& f) override {
    f.StringVar(&method, "method", "get", "http method");
    f.SetChoices("method", {"get", "post"});
    f.Var(&kind, "kind", "the kind");
    f.Var(&file, "file", "input file");
    // The straight quotes around the word are there to be escaped by each shell's quoting; they do
    // not rename the value, which stays "string".
    f.StringVar(&output, "output", "", "output 'file'");
    f.SetPath("output");
    f.BoolVar(&all, "all", false, "everything");
  }
  subcommands::ExitStatus Execute(const Context&, flag::FlagSet&) override { return subcommands::ExitStatus::kSuccess; }

  std::string method, output;
  Kind kind;
  PathValue file;
  bool all = false;
};

class RenderTest : public ::testing::Test {
 protected:
  // Builtins are registered before the sample command, and the command list checked in the Bash
  // test depends on that order.
  RenderTest() : top_("my-prog"), commander_("my-prog", &top_, out_, out_) {
    top_.BoolVar(&verbose_, "verbose", false, "set verbose mode");
    commander_.RegisterBuiltins();
    commander_.Register(std::make_shared<FetchCommand>());
  }
  bool verbose_ = false;
  std::ostringstream out_;
  // Declared after out_ and before commander_, because the commander's constructor is handed both
  // and members are built in declaration order.
  flag::FlagSet top_;
  subcommands::Commander commander_;
};

TEST_F(RenderTest, HintsComeFromValuesAndSetters) {
  flag::FlagSet f("fetch");
  FetchCommand cmd;
  cmd.SetFlags(f);
  EXPECT_THAT(f.Lookup("kind")->choices, ::testing::ElementsAre("alpha", "beta"));
  EXPECT_THAT(f.Lookup("method")->choices, ::testing::ElementsAre("get", "post"));
  EXPECT_TRUE(f.Lookup("file")->path);
  EXPECT_TRUE(f.Lookup("output")->path);
  EXPECT_FALSE(f.Lookup("all")->path);
  // The hints never show in the help listing.
  std::ostringstream listing;
  f.SetOutput(listing);
  f.PrintDefaults();
  // Flags are listed by name, not in the order SetFlags adds them, and an empty default is not
  // printed.
  EXPECT_EQ(listing.str(),
            "  -all\n    \teverything\n  -file value\n    \tinput file\n  -kind value\n    \tthe kind\n"
            "  -method string\n    \thttp method (default \"get\")\n  -output string\n    \toutput 'file'\n");
}

TEST_F(RenderTest, Bash) {
  const std::string script = BashCompletion(commander_);
  EXPECT_THAT(script, HasSubstr("_my_prog() {"));
  EXPECT_THAT(script, HasSubstr("complete -F _my_prog my-prog\n"));
  EXPECT_THAT(script, HasSubstr("'help flags commands fetch'"));
  // The case label joins command and flag, so flags of the same name in two commands keep separate
  // values.
  EXPECT_THAT(script, HasSubstr("'fetch:kind')\n      COMPREPLY=($(compgen -P \"$pre\" -W 'alpha beta' -- \"$cur\"))"));
  EXPECT_THAT(script, HasSubstr("'fetch:output')\n      compopt -o filenames"));
  EXPECT_THAT(script, HasSubstr("'-all -file -kind -method -output'"));
  // A boolean takes no value: no branch of its own.
  EXPECT_THAT(script, Not(HasSubstr("'fetch:all'")));
}

TEST_F(RenderTest, Zsh) {
  const std::string script = ZshCompletion(commander_);
  EXPECT_THAT(script, HasSubstr("#compdef my-prog\n"));
  EXPECT_THAT(script, HasSubstr("'fetch:fetch \\[things\\]'"));
  EXPECT_THAT(script, HasSubstr("'-kind[the kind]:value:(alpha beta)'"));
  EXPECT_THAT(script, HasSubstr("'-file[input file]:value:_files'"));
  // A quote inside a single-quoted word closes it, adds an escaped quote and opens it again.
  EXPECT_THAT(script, HasSubstr("'-output[output '\\''file'\\'']:string:_files'"));
  EXPECT_THAT(script, HasSubstr("'-all[everything]'"));
}

TEST_F(RenderTest, Fish) {
  std::string host;
  // The fixture's only top-level flag is a boolean, so without this one the script would have no
  // branch that skips a value.
  top_.StringVar(&host, "host", "", "the host");
  const std::string script = FishCompletion(commander_);
  // The value of a top-level flag is not the command word.
  EXPECT_THAT(script, HasSubstr("            case '-host' '--host'\n                set skip 1\n"));
  // No file names but for path flags; commands at the start and after the
  // listing builtins.
  EXPECT_THAT(script, HasSubstr("complete -c my-prog -f\n"));
  EXPECT_THAT(script, HasSubstr("complete -c my-prog -n '__my_prog_using; or __my_prog_using help flags' -a 'fetch' "
                                "-d 'fetch [things]'\n"));
  EXPECT_THAT(script, HasSubstr("complete -c my-prog -n '__my_prog_using' -o 'verbose' -d 'set verbose mode'\n"));
  // Quoted twice: the command name inside the condition, then the whole condition, which turns the
  // inner quotes into \'.
  const std::string fetch = "complete -c my-prog -n '__my_prog_using \\'fetch\\'' ";
  EXPECT_THAT(script, HasSubstr(fetch + "-o 'kind' -x -a 'alpha beta' -d 'the kind'\n"));
  EXPECT_THAT(script, HasSubstr(fetch + "-o 'file' -r -F -d 'input file'\n"));
  EXPECT_THAT(script, HasSubstr(fetch + "-o 'output' -r -F -d 'output \\'file\\''\n"));
  // With neither -x nor -r, fish expects no value after a boolean flag.
  EXPECT_THAT(script, HasSubstr(fetch + "-o 'all' -d 'everything'\n"));
}

TEST_F(RenderTest, ManPageEscapesAndHasTheSections) {
  Manual manual{
      .summary = "does things",
      .description = "First.\n\nSecond.",
      .environment = {{"MY_HOST", "localhost", "the host"}},
      .exit_status = StandardExitStatus(),
      .files = {{"out-<time>.txt", "what it writes"}},
      .examples = {{"Fetch one thing", "my-prog fetch -method get \\\n  -data '{\"a\": \"^x~\"}' | jq .\n.hidden"}},
      .see_also = {"other-prog", "third"}};
  const std::string page = ManPage(commander_, manual);
  EXPECT_THAT(page, HasSubstr(".TH MY\\-PROG 1 "));
  EXPECT_THAT(page, HasSubstr("my\\-prog \\- does things\n"));
  EXPECT_THAT(page, HasSubstr("\\&.starts with a dot \\e and \\-dash\n"));
  EXPECT_THAT(page, HasSubstr(".BI \\-method \" string\"\nhttp method (default \"get\")\n.br\nValues: get, post.\n"));
  // The renderer adds the default and the final full stop, so a meaning is written without one.
  EXPECT_THAT(page, HasSubstr(".B MY_HOST\nthe host (default: localhost).\n"));
  for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH COMMANDS", ".SS fetch", ".SH ENVIRONMENT",
                              ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"}) {
    // The newline makes the heading match to its end, not merely as a prefix.
    EXPECT_THAT(page, HasSubstr(std::string(section) + "\n"));
  }
  // Shell lines kept as typed: straight quotes, backslashes, no line read as
  // a request.
  EXPECT_THAT(page, HasSubstr(".SH EXAMPLES\n.PP\nFetch one thing:\n.PP\n.RS 4\n.nf\n"
                              "my\\-prog fetch \\-method get \\e\n"
                              "  \\-data \\(aq{\"a\": \"\\(hax\\(ti\"}\\(aq | jq .\n"
                              "\\&.hidden\n.fi\n.RE\n"));
  // Each entry but the last is followed by a comma.
  EXPECT_THAT(page, HasSubstr(".SH SEE ALSO\n.BR other\\-prog (1),\n.BR third (1)\n"));
}

}  // namespace
}  // namespace base::clidoc
