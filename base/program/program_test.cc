/*
 * Drives Run from the command line to the exit status with a single probe command, checking the
 * status, the output and how often the preparation ran. RunProbe captures the output of runs
 * inside the test process; the death tests use a child process, where standard descriptors can be
 * redirected for good. The test, the preparation and the command share one Probe: the preparation
 * leaves a value in it and the command copies that value, which shows the order in which they ran.
 */
#include "base/program/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/log/log.h"

namespace base::program {
namespace {

// What the probe command records, and its flag fields.
struct Probe {
  int prepared_value = 0;  // written by the preparation
  // Copy of prepared_value made when the command runs. No flag is bound to it, so parsing does not
  // reset it between runs.
  int seen = 0;
  int status = 0;
  // The value "-" makes the command report a missing flag.
  std::string need;
  std::string print;
  std::string record;
};

// Records what the preparation left for it and returns a status chosen by
// -status.
Command ProbeCommand(std::shared_ptr<Probe> probe) {
  // Each lambda holds its own reference to the probe, so the fields the flags are bound to live as
  // long as the command does.
  return {
      .name = "probe",
      .synopsis = "probe the frame",
      .usage = "probe:\n  Probe.\n",
      .set_flags =
          [probe](flag::FlagSet& f) {
            // Defining a flag also puts its field back to the default, so a probe reused for
            // several runs does not carry "-status 1" from one run into the next.
            f.IntVar(&probe->status, "status", 0, "exit status");
            f.StringVar(&probe->need, "need", "", "a required flag");
            f.StringVar(&probe->print, "print", "", "text for standard output");
            f.StringVar(&probe->record, "record", "", "text for standard error");
          },
      .run =
          [probe](const Call& call) {
            // Written before any status is chosen, so that a test can combine lost output with
            // whatever status it wants.
            call.out << probe->print;
            call.err << probe->record;
            if (probe->need == "-") return MissingFlags(call, "required need");
            probe->seen = probe->prepared_value;
            return static_cast<ExitStatus>(probe->status);
          },
  };
}

// What one run left behind; prepared counts the calls of the preparation.
struct Outcome {
  int status;
  int prepared;
  std::string out, err;
};

// Runs the probe program once with the given arguments, capturing both streams. With `fail` the
// preparation returns an error before it writes prepared_value. The full path put in front as
// argv[0] lets the usage test check that it is shortened to "probe-tool".
Outcome RunProbe(std::vector<std::string> args, std::shared_ptr<Probe> probe, bool fail = false) {
  args.insert(args.begin(), "/usr/local/bin/probe-tool");
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must not change from here until Run
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  int prepared = 0;
  Program program{.commands = {ProbeCommand(probe)}};
  program.prepare = [&](const TopFlags&) -> Result<void> {
    ++prepared;
    if (fail) return base::Fail(Wrap("failed to set", Error("env: \"X\" is required")));
    probe->prepared_value = 42;
    return {};
  };
  // The capture redirects descriptors 1 and 2, to which the streams held by Run write directly. It
  // must start before Run and be read after it, when the buffered standard output has been
  // flushed.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = Run(static_cast<int>(argv.size()), argv.data(), program);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // A run with -verbose raises the level of the whole process to Debug; without this, later tests
  // would inherit it.
  log::ProcessLevel().Set(log::Level::kInfo);
  return {status, prepared, out, err};
}

// Only -version and the top-level -h/-help (or a bad top-level flag) end
// before the preparation; every command runs after it, help included, and a
// failed preparation ends every one of them with status 1.
TEST(RunTest, PreparesBeforeEveryCommand) {
  auto probe = std::make_shared<Probe>();
  struct Case {
    std::vector<std::string> args;
    int status, prepared;
  };
  // The order of the steps decides the less obvious rows. "-version -bogus" is 2 because parsing
  // fails before the version is looked at. An empty command line or an unknown command is 2 as
  // well, but found at dispatch, so the preparation has run once. Help asked of a command with -h
  // is 2, while at the top level it is 0.
  const Case cases[] = {
      {{"-version"}, 0, 0},
      {{"-version", "-bogus"}, 2, 0},
      {{"-h"}, 0, 0},
      {{"--help"}, 0, 0},
      {{"-bogus"}, 2, 0},
      {{}, 2, 1},
      {{"nosuch"}, 2, 1},
      {{"probe"}, 0, 1},
      {{"probe", "-status", "1"}, 1, 1},
      {{"probe", "-status=x"}, 2, 1},
      {{"probe", "-status=x", "-h"}, 2, 1},
      {{"help"}, 0, 1},
      {{"help", "probe"}, 0, 1},
      {{"flags", "nosuch"}, 1, 1},
      {{"commands", "x"}, 2, 1},
      {{"probe", "-h"}, 2, 1},
      {{"probe", "-status", "3", "--help"}, 2, 1},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    auto got = RunProbe(c.args, probe);
    EXPECT_EQ(got.status, c.status) << what;
    EXPECT_EQ(got.prepared, c.prepared) << what;
    // The same arguments with a failing preparation: rows that reach it must now end with 1 and
    // print nothing on standard output, and the others must not change.
    auto failed = RunProbe(c.args, probe, /*fail=*/true);
    EXPECT_EQ(failed.status, c.prepared == 1 ? 1 : c.status) << what;
    EXPECT_EQ(failed.out, c.prepared == 1 ? "" : got.out) << what;
  }
}

TEST(RunTest, PreparesBeforeTheCommandRuns) {
  auto probe = std::make_shared<Probe>();
  auto got = RunProbe({"-verbose", "probe"}, probe);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(probe->seen, 42);
}

TEST(RunTest, AFailedPreparationIsLoggedAndEndsWithStatusOne) {
  auto probe = std::make_shared<Probe>();
  probe->seen = 0;
  auto got = RunProbe({"probe"}, probe, /*fail=*/true);
  EXPECT_EQ(got.status, 1);
  // Still 0, so the command did not run after the failure.
  EXPECT_EQ(probe->seen, 0);
  EXPECT_EQ(got.out, "");
  // The source is this file because Run's default `loc` is evaluated where RunProbe calls it.
  EXPECT_NE(got.err.find(" level=ERROR source=base/program/program_test.cc:"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find(" msg=\"failed to set: env: \\\"X\\\" is required\"\n"), std::string::npos) << got.err;
}

// Prints pending output, fails the preparation and exits with the status.
[[noreturn]] void ExitAfterAFailedPreparation() {
  Program program{.commands = {ProbeCommand(std::make_shared<Probe>())}};
  program.prepare = [](const TopFlags&) -> Result<void> {
    // With no newline and no flush the text is still buffered when the preparation fails. Without
    // the flush before the error is logged, the log line would come out first.
    std::cout << "pending output ";
    return base::Fail("failed to set: env: \"API_HOST\" is required");
  };
  const char* argv[] = {"probe-tool", "probe"};
  std::exit(Run(2, argv, program));
}

TEST(RunTestDeathTest, OutputBeforeAFailedPreparationComesFirst) {
  EXPECT_EXIT(
      {
        // Standard output goes to the checked stream to show it was flushed.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ExitAfterAFailedPreparation();
      },
      ::testing::ExitedWithCode(1),
      "pending output time=\\S+ level=ERROR source=\\S+ msg=\"failed to set: env: \\\\\"API_HOST\\\\\" is "
      "required\"\n$");
}

// Runs the probe with standard output or error on /dev/full and exits with
// the status.
[[noreturn]] void ExitWithAFullStream(int fd, std::vector<std::string> args) {
  // /dev/full opens normally and then refuses each write with "no space left on device", so the
  // loss shows up when the stream is written out.
  dup2(open("/dev/full", O_WRONLY), fd);
  // Inserting may move the strings, so it has to come before their pointers are taken.
  args.insert(args.begin(), "probe-tool");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  Program program{.commands = {ProbeCommand(std::make_shared<Probe>())}};
  std::exit(Run(static_cast<int>(argv.size()), argv.data(), program));
}

TEST(RunTestDeathTest, LostOutputEndsWithStatusOne) {
  // The leading ^ and the $ that the rows add pin the whole of standard error, so a second report
  // or stray text fails the match.
  const std::string logged =
      "^time=\\S+ level=ERROR source=base/program/program_test.cc:[0-9]+ msg=\"write /dev/stdout: ";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a pattern
  };
  // In the row with "-need -" the line "required need" is lost, yet status 2 stays and the
  // explanation still arrives on standard error. Its pattern has no closing $ because the flag
  // listing follows.
  const Case cases[] = {
      {{"probe", "-print", "result"}, 1, logged + "no space left on device\"\n$"},
      {{"-version"}, 1, logged + "no space left on device\"\n$"},
      {{"help"}, 1, logged + "no space left on device\"\n$"},
      {{"commands"}, 1, logged + "no space left on device\"\n$"},
      // A status that already reports a failure stays, without a second
      // report.
      {{"probe", "-print", "result", "-status", "2"}, 2, "^$"},
      {{"probe", "-need", "-"}, 2, "^probe:\n  Probe.\n"},
      // Nothing printed, nothing lost.
      {{"probe"}, 0, "^$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EXIT(ExitWithAFullStream(STDOUT_FILENO, c.args), ::testing::ExitedWithCode(c.status), c.err);
  }
  // A record on standard error that is lost fails the same way; its report
  // goes where it can (here nowhere).
  EXPECT_EXIT(ExitWithAFullStream(STDERR_FILENO, {"probe", "-record", "{}"}), ::testing::ExitedWithCode(1), "^$");
  // A built-in command is held to the same rule as the program's own.
  EXPECT_EXIT(ExitWithAFullStream(STDERR_FILENO, {"flags"}), ::testing::ExitedWithCode(1), "^$");
}

TEST(RunTest, VersionAndUsageTexts) {
  auto probe = std::make_shared<Probe>();
  // -version ends the run even though another flag and a command follow it. The revision itself
  // varies by build, so just the prefix and the final newline are checked.
  auto got = RunProbe({"-version", "-verbose", "probe"}, probe);
  EXPECT_EQ(got.out.rfind("revision: ", 0), 0u);
  EXPECT_EQ(got.out.back(), '\n');
  EXPECT_EQ(got.err, "");
  got = RunProbe({"-help"}, probe);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err,
            "Usage: probe-tool <flags> <subcommand> <subcommand args>\n\n"
            "Subcommands:\n"
            "\tcommands         list all command names\n"
            "\tflags            describe all known top-level flags\n"
            "\thelp             describe subcommands and their syntax\n"
            "\tprobe            probe the frame\n\n\n"
            "Use \"probe-tool flags\" for a list of top-level flags\n");
  got = RunProbe({"commands"}, probe);
  // This list is in registration order, built-ins first, while the usage text above sorts the same
  // names alphabetically.
  EXPECT_EQ(got.out, "help\nflags\ncommands\nprobe\n");
}

TEST(RunTest, MissingFlagsPrintsTheLineThenTheUsage) {
  auto probe = std::make_shared<Probe>();
  auto got = RunProbe({"probe", "-need", "-"}, probe);
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.out, "required need\n");
  // The flags are listed by name, not in the order ProbeCommand defines them, where "status" comes
  // first.
  EXPECT_EQ(got.err,
            "probe:\n  Probe.\n  -need string\n    \ta required flag\n  -print string\n    \ttext for standard output\n"
            "  -record string\n    \ttext for standard error\n  -status int\n    \texit status\n");
}

}  // namespace
}  // namespace base::program
