/*
 * Pins down what a user of FlagSet can observe: the accepted argument forms, the exact error
 * texts, where the usage falls among them, and the help layout. DefineAll puts a flag of every
 * built-in kind and two typed ones on a set and binds them to a Vars, so a test can parse and then
 * compare the whole Vars or the captured output. The table tests build a new set for every case,
 * so no value or set flag carries over to the next one.
 */
#include "base/flag/flag.h"

#include <gtest/gtest.h>

#include <sstream>

namespace base::flag {
namespace {

using namespace std::chrono_literals;

// A typed value like the programs' path and enumeration flags: its zero
// value prints a non-empty text, and it rejects texts with its own message.
struct Choice {
  std::string v;
  Result<void> Set(std::string_view text) {
    if (text != "csv" && text != "json") return Fail("unknown format " + std::string(text));
    v = std::string(text);
    return {};
  }
  // Help output compares this text with that of a default-constructed Choice. An unset one prints
  // "format: " and so shows no default, while one holding csv prints "format: csv" and does.
  std::string String() const { return "format: " + v; }
};

// A boolean-like typed value whose bare form is refused.
class Switch final : public Value {
 public:
  std::string String() const override { return ""; }
  Result<void> Set(std::string_view) override { return Fail("switch is locked"); }
  // Being boolean lets a bare -lock reach Set as "true". Since Set refuses every text, both
  // boolean error messages can be provoked: the one for -lock and the one for -lock=1.
  bool IsBoolFlag() const override { return true; }
};

// One field per value flag, plus the arguments left over. A new field must also go into operator==
// and PrintTo, or a wrong value in it would pass unnoticed or be missing from the failure text.
struct Vars {
  std::string name;
  std::string method;
  bool x = false;
  bool verbose = false;
  int n = 0;
  int64_t stretch = 0;
  unsigned wait = 0;
  uint64_t big = 0;
  Duration interval{};
  Choice format;
  std::vector<std::string> args;
  bool operator==(const Vars& o) const {
    return name == o.name && method == o.method && x == o.x && verbose == o.verbose && n == o.n &&
           stretch == o.stretch && wait == o.wait && big == o.big && interval == o.interval && format.v == o.format.v &&
           args == o.args;
  }
};

// GoogleTest finds this by argument-dependent lookup and uses it when EXPECT_EQ fails, so it must
// stay in the namespace of Vars.
void PrintTo(const Vars& v, std::ostream* os) {
  *os << "name=" << v.name << " method=" << v.method << " x=" << v.x << " verbose=" << v.verbose << " n=" << v.n
      << " stretch=" << v.stretch << " wait=" << v.wait << " big=" << v.big << " interval=" << v.interval.count()
      << " format=" << v.format.v << " args=[";
  for (const auto& a : v.args) *os << a << ",";
  *os << "]";
}

// The set keeps pointers into `got` and `lock`, so both must live as long as it is used. The typed
// definers write their defaults into `got` at once; the two Var calls take the current value as
// the default instead.
void DefineAll(FlagSet& fs, Vars& got, Switch& lock) {
  fs.StringVar(&got.name, "name", "", "a name");
  fs.StringVar(&got.method, "method", "get", "http method");
  fs.BoolVar(&got.x, "x", false, "short bool");
  fs.BoolVar(&got.verbose, "verbose", true, "set verbose mode");
  fs.IntVar(&got.n, "n", 0, "a count");
  fs.Int64Var(&got.stretch, "stretch", 1000, "iterations");
  fs.UintVar(&got.wait, "waitSeconds", 30, "seconds to wait");
  fs.Uint64Var(&got.big, "big", 0, "a big number");
  fs.DurationVar(&got.interval, "interval", 3s, "polling interval");
  // Choice does not derive from Value, so this picks the template overload, which wraps it in an
  // adapter the set owns. Switch does derive from it and is registered directly.
  fs.Var(&got.format, "format", "output `kind`\nof the passwords");
  fs.Var(&lock, "lock", "a locked switch");
}

// All kinds of flag on one set; its usage prints a marker so that tests see
// where the usage falls relative to the messages.
class FlagSetTest : public ::testing::Test {
 protected:
  FlagSetTest() : fs_("prog") {
    fs_.SetOutput(out_);
    fs_.SetUsage([this] { out_ << "<usage>\n"; });
    DefineAll(fs_, got_, lock_);
  }

  // The values after defining, before any parsing.
  static Vars Defaults() {
    Vars v;
    v.method = "get";
    v.verbose = true;
    v.stretch = 1000;
    v.wait = 30;
    v.interval = 3s;
    return v;
  }

  std::ostringstream out_;
  Vars got_;
  Switch lock_;
  // Declared last so that it is destroyed first, before the stream, variables and switch it points
  // to.
  FlagSet fs_;
};

TEST_F(FlagSetTest, ParsesGoForms) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(Vars&)> want;
  };
  // A flag that needs an argument takes the next one whatever it looks like, so -name -x stores
  // "-x". A boolean never does, so in -x false the word ends the flags and stays in Args. Numbers
  // may carry a base prefix or underscores: 0x10 gives 16, 0b11 gives 3 and 1_000 gives 1000.
  const std::vector<Case> cases = {
      {{}, [](Vars&) {}},
      {{"-name", "v", "rest"}, [](Vars& v) { v.name = "v", v.args = {"rest"}; }},
      {{"--name=v"}, [](Vars& v) { v.name = "v"; }},
      {{"--name", "v"}, [](Vars& v) { v.name = "v"; }},
      {{"-method="}, [](Vars& v) { v.method = ""; }},
      {{"-name", "-x"}, [](Vars& v) { v.name = "-x"; }},
      {{"-name=a=b"}, [](Vars& v) { v.name = "a=b"; }},
      {{"-x", "-n", "5"}, [](Vars& v) { v.x = true, v.n = 5; }},
      {{"-x", "false"}, [](Vars& v) { v.x = true, v.args = {"false"}; }},
      {{"-verbose=false", "-x=T"}, [](Vars& v) { v.verbose = false, v.x = true; }},
      {{"-n=-5", "-stretch", "0x10", "-big", "0b11"}, [](Vars& v) { v.n = -5, v.stretch = 16, v.big = 3; }},
      {{"-waitSeconds", "1_000"}, [](Vars& v) { v.wait = 1000; }},
      {{"-interval", "1m30s"}, [](Vars& v) { v.interval = 90s; }},
      {{"-format", "json"}, [](Vars& v) { v.format.v = "json"; }},
      {{"--", "-n", "5"},
       [](Vars& v) {
         // The -- itself is dropped, and the -n after it is plain text.
         v.args = {"-n", "5"};
       }},
      {{"-", "-n", "5"},
       [](Vars& v) {
         // A lone - counts as an argument, so unlike -- it is kept.
         v.args = {"-", "-n", "5"};
       }},
      {{"rest", "-n", "5"},
       [](Vars& v) {
         v.args = {"rest", "-n", "5"};
       }},
      {{"-n", "1", "-n", "2"}, [](Vars& v) { v.n = 2; }},
  };
  for (const auto& c : cases) {
    std::ostringstream o;
    Vars v;
    Switch lock2;
    FlagSet f("prog");
    f.SetOutput(o);
    DefineAll(f, v, lock2);
    // Each case states only how it differs from the defaults, which also proves that the other
    // flags were left alone.
    Vars want = Defaults();
    c.want(want);

    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    ASSERT_TRUE(f.Parse(c.args)) << joined << o.str();
    // Copied in so that the single comparison below covers the leftover arguments as well.
    v.args = f.Args();
    EXPECT_EQ(v, want) << joined;
    EXPECT_EQ(o.str(), "") << joined;
    EXPECT_TRUE(f.Parsed());
  }
}

TEST_F(FlagSetTest, ErrorsPrintGoMessagesThenUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  };
  // Unknown names are reported with one dash however they were typed, but bad syntax echoes the
  // whole argument. The range cases sit past the type's limit: 3000000000 exceeds the int maximum
  // 2147483647, and the -stretch and -big values are 2^63 and 2^64, one too many for int64_t and
  // uint64_t. A minus sign on an unsigned flag is a parse error, not a range error.
  const std::vector<Case> cases = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-n"}, "flag needs an argument: -n"},
      {{"-x", "-name"}, "flag needs an argument: -name"},
      {{"-n", "abc"}, "invalid value \"abc\" for flag -n: parse error"},
      {{"-n", "a\"b\n"}, "invalid value \"a\\\"b\\n\" for flag -n: parse error"},
      {{"-n", "3000000000"}, "invalid value \"3000000000\" for flag -n: value out of range"},
      {{"-stretch=9223372036854775808"}, "invalid value \"9223372036854775808\" for flag -stretch: value out of range"},
      {{"-waitSeconds=-1"}, "invalid value \"-1\" for flag -waitSeconds: parse error"},
      {{"-big", "18446744073709551616"}, "invalid value \"18446744073709551616\" for flag -big: value out of range"},
      {{"-interval", "3d"}, "invalid value \"3d\" for flag -interval: parse error"},
      {{"-interval", "3"}, "invalid value \"3\" for flag -interval: parse error"},
      {{"-format", "xml"}, "invalid value \"xml\" for flag -format: unknown format xml"},
      {{"-verbose=maybe"}, "invalid boolean value \"maybe\" for -verbose: parse error"},
      {{"-lock=1"}, "invalid boolean value \"1\" for -lock: switch is locked"},
      {{"-lock"}, "invalid boolean flag lock: switch is locked"},
  };
  for (const auto& c : cases) {
    std::ostringstream o;
    FlagSet f("prog");
    Vars v;
    Switch lock2;
    f.SetOutput(o);
    f.SetUsage([&o] { o << "<usage>\n"; });
    DefineAll(f, v, lock2);

    auto r = f.Parse(c.args);
    ASSERT_FALSE(r) << c.msg;
    EXPECT_EQ(r.error().Text(), c.msg);
    // ParseTopLevel turns kErrHelp into exit status 0, so an ordinary error must never compare
    // equal to it.
    EXPECT_FALSE(r.error() == kErrHelp);
    EXPECT_EQ(o.str(), c.msg + "\n<usage>\n");
  }
}

// Flags before the failure keep their new values, and the failing argument is already consumed, so
// Args starts after it.
TEST_F(FlagSetTest, ParseStopsAtTheFailingFlag) {
  ASSERT_FALSE(fs_.Parse({"-n", "7", "-nope", "rest"}));
  EXPECT_EQ(got_.n, 7);
  EXPECT_EQ(fs_.Args(), (std::vector<std::string>{"rest"}));
}

TEST_F(FlagSetTest, HelpPrintsOnlyUsage) {
  for (std::string arg : {"-h", "-help", "--help", "-h=1"}) {
    // The stream is shared by all rounds and must be emptied, or the exact comparison would see
    // earlier usages.
    out_.str("");
    auto r = fs_.Parse({arg, "-n", "5"});
    ASSERT_FALSE(r) << arg;
    EXPECT_TRUE(r.error() == kErrHelp) << arg;
    EXPECT_EQ(out_.str(), "<usage>\n") << arg;
    // Parsing ends at the help flag, so the -n 5 behind it is not applied.
    EXPECT_EQ(got_.n, 0);
  }
}

// Help handling applies only while the name is undefined. Once defined, -help sets its variable
// and Parse succeeds.
TEST(FlagSet, DefinedHelpFlagIsAnOrdinaryFlag) {
  FlagSet f("prog");
  bool help = false;
  f.BoolVar(&help, "help", false, "");
  ASSERT_TRUE(f.Parse({"-help"}));
  EXPECT_TRUE(help);
}

// No usage function is set here, so the built-in one runs; an empty set name drops the "of" part.
TEST(FlagSet, DefaultUsageNamesTheSet) {
  for (const auto& [name, head] : {std::pair{"prog", "Usage of prog:\n"}, {"", "Usage:\n"}}) {
    std::ostringstream o;
    FlagSet f(name);
    f.SetOutput(o);
    int n = 0;
    f.IntVar(&n, "n", 0, "count");
    ASSERT_FALSE(f.Parse({"-h"}));
    EXPECT_EQ(o.str(), std::string(head) + "  -n int\n    \tcount\n");
  }
}

// Only -x has its usage on the same line, being a one-letter flag with no kind to show. A newline
// inside a usage is indented like the first line, and zero defaults such as those of -n and -name
// are left out.
TEST_F(FlagSetTest, PrintDefaultsFollowsGoLayout) {
  fs_.PrintDefaults();
  EXPECT_EQ(out_.str(),
            "  -big uint\n    \ta big number\n"
            "  -format kind\n    \toutput kind\n    \tof the passwords\n"
            "  -interval duration\n    \tpolling interval (default 3s)\n"
            "  -lock\n    \ta locked switch\n"
            "  -method string\n    \thttp method (default \"get\")\n"
            "  -n int\n    \ta count\n"
            "  -name string\n    \ta name\n"
            "  -stretch int\n    \titerations (default 1000)\n"
            "  -verbose\n    \tset verbose mode (default true)\n"
            "  -waitSeconds uint\n    \tseconds to wait (default 30)\n"
            "  -x\tshort bool\n");
}

// A backquoted word gives even a boolean a kind, which moves the usage of -q to its own line. Only
// the text flag's default is quoted and escaped.
TEST(FlagSet, PrintDefaultsShowsNonZeroTypedDefaultsUnquoted) {
  std::ostringstream o;
  FlagSet f("prog");
  f.SetOutput(o);
  Choice c{"csv"};
  Choice zero;
  bool b = false;
  std::string s;
  f.Var(&c, "format", "output format");
  f.Var(&zero, "other", "unset format");
  f.BoolVar(&b, "q", false, "be `quiet`");
  f.StringVar(&s, "s", "a \"b\"", "quoted default");
  f.PrintDefaults();
  EXPECT_EQ(o.str(),
            "  -format value\n    \toutput format (default format: csv)\n"
            "  -other value\n    \tunset format\n"
            "  -q quiet\n    \tbe quiet\n"
            "  -s string\n    \tquoted default (default \"a \\\"b\\\"\")\n");
}

TEST_F(FlagSetTest, LookupSetAndVisit) {
  ASSERT_NE(fs_.Lookup("method"), nullptr);
  EXPECT_EQ(fs_.Lookup("method")->def_value, "get");
  EXPECT_EQ(fs_.Lookup("interval")->def_value, "3s");
  EXPECT_EQ(fs_.Lookup("nope"), nullptr);

  ASSERT_TRUE(fs_.Set("n", "9"));
  EXPECT_EQ(got_.n, 9);
  EXPECT_EQ(fs_.Set("nope", "1").error().Text(), "no such flag -nope");
  // Set returns the value's bare error; the "invalid value" wording is added by Parse alone.
  EXPECT_EQ(fs_.Set("n", "x").error().Text(), "parse error");

  ASSERT_TRUE(fs_.Parse({"-x", "a", "b"}));
  std::vector<std::string> set;
  fs_.Visit([&](const Flag& f) { set.push_back(f.name); });
  // -n was set through Set before parsing and still counts, so Visit reports both flags, in name
  // order.
  EXPECT_EQ(set, (std::vector<std::string>{"n", "x"}));
  EXPECT_EQ(fs_.NFlag(), 2);
  EXPECT_EQ(fs_.NArg(), 2);
  EXPECT_EQ(fs_.Arg(1), "b");
  // Valid indexes here are 0 and 1; either side of them gives "" and not an error.
  EXPECT_EQ(fs_.Arg(2), "");
  EXPECT_EQ(fs_.Arg(-1), "");
}

TEST(FlagSetDeath, RedefinitionAborts) {
  FlagSet f("prog");
  std::string a, b;
  f.StringVar(&a, "data", "", "");
  // EXPECT_DEATH runs its statement in a child process, so the abort does not end the test and `f`
  // keeps only its first definition.
  EXPECT_DEATH(f.StringVar(&b, "data", "", ""), "prog flag redefined: data");
  EXPECT_DEATH(f.StringVar(&b, "-data", "", ""), "flag \"-data\" begins with -");
  EXPECT_DEATH(f.StringVar(&b, "a=b", "", ""), "flag \"a=b\" contains =");
}

}  // namespace
}  // namespace base::flag
