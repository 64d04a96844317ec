#include "tools/cmd/frame.h"

#include <gtest/gtest.h>

#include "base/flag/pathflag.h"
#include "base/log/log.h"

namespace tools::cmd {
namespace {

// Records what the preparation left for it and returns a status chosen by
// -status.
class ProbeCommand : public base::subcommands::Command {
 public:
  std::string Name() const override { return "probe"; }
  std::string Synopsis() const override { return "probe the frame"; }
  std::string Usage() const override { return "probe:\n  Probe.\n"; }
  void SetFlags(base::flag::FlagSet& f) override {
    path = base::flag::PathFlag{};
    f.Var(&path, "file", "path to file");
    f.IntVar(&status_, "status", 0, "exit status");
  }
  base::subcommands::ExitStatus Execute(const base::Context&, base::flag::FlagSet&) override {
    seen = prepared_value;
    return static_cast<base::subcommands::ExitStatus>(status_);
  }
  int prepared_value = 0;  // written by the preparation
  int seen = 0;
  base::flag::PathFlag path;

 private:
  int status_ = 0;
};

struct Outcome {
  int status;
  int prepared;
  int set_up;  // preparations that were not told the run only asks for help
  std::string out, err;
};

Outcome RunProbe(std::vector<std::string> args, std::shared_ptr<ProbeCommand> probe) {
  args.insert(args.begin(), "/usr/local/bin/probe-tool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  int prepared = 0;
  int set_up = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunTool(
      static_cast<int>(argv.size()), argv.data(), [&](base::subcommands::Commander& c) { c.Register(probe); },
      [&](bool asks_for_help) {
        ++prepared;
        if (asks_for_help) return;
        ++set_up;
        probe->prepared_value = 42;
      });
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  base::log::ProcessLevel().Set(base::log::Level::kInfo);
  return {status, prepared, set_up, out, err};
}

TEST(RunTool, PreparesOnlyWhenACommandMayRun) {
  auto probe = std::make_shared<ProbeCommand>();
  struct Case {
    std::vector<std::string> args;
    int status, prepared, set_up;
  };
  const Case cases[] = {
      {{"-version"}, 0, 0, 0},
      {{"-version", "-bogus"}, 2, 0, 0},
      {{"-h"}, 0, 0, 0},
      {{"--help"}, 0, 0, 0},
      {{"-bogus"}, 2, 0, 0},
      {{}, 2, 1, 1},
      {{"nosuch"}, 2, 1, 1},
      {{"probe"}, 0, 1, 1},
      {{"probe", "-status", "1"}, 1, 1, 1},
      {{"probe", "-status=x"}, 2, 1, 1},
      {{"probe", "-status=x", "-h"}, 2, 1, 1},
      // Help needs no settings.
      {{"help"}, 0, 1, 0},
      {{"help", "probe"}, 0, 1, 0},
      {{"flags", "nosuch"}, 1, 1, 0},
      {{"commands", "x"}, 2, 1, 0},
      {{"probe", "-h"}, 2, 1, 0},
      {{"probe", "-status", "3", "--help"}, 2, 1, 0},
  };
  for (const auto& c : cases) {
    auto got = RunProbe(c.args, probe);
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    EXPECT_EQ(got.status, c.status) << what;
    EXPECT_EQ(got.prepared, c.prepared) << what;
    EXPECT_EQ(got.set_up, c.set_up) << what;
  }
}

TEST(RunTool, PreparesBeforeTheCommandRuns) {
  auto probe = std::make_shared<ProbeCommand>();
  auto got = RunProbe({"-verbose", "probe"}, probe);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(probe->seen, 42);
  EXPECT_NE(got.err.find("msg=\"set log level\" level=DEBUG"), std::string::npos) << got.err;
}

TEST(RunTool, VersionAndUsageTexts) {
  auto probe = std::make_shared<ProbeCommand>();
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
  EXPECT_EQ(got.out, "help\nflags\ncommands\nprobe\n");
}

TEST(RunTool, PathFlagOnTheCommandLine) {
  auto probe = std::make_shared<ProbeCommand>();
  auto got = RunProbe({"probe", "-file", "/tmp/../tmp/"}, probe);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(probe->path.String(), "abs: /tmp, dir: /");

  got = RunProbe({"probe", "-file=/no/such/file.yml"}, probe);
  EXPECT_EQ(got.status, 2);
  const std::string help =
      "probe:\n  Probe.\n"
      "  -file value\n    \tpath to file\n"
      "  -status int\n    \texit status\n";
  EXPECT_EQ(got.err,
            "invalid value \"/no/such/file.yml\" for flag -file: "
            "stat /no/such/file.yml: no such file or directory\n" +
                help);
  got = RunProbe({"help", "probe"}, probe);
  EXPECT_EQ(got.out, help);
}

}  // namespace
}  // namespace tools::cmd
