// A path flag through the program frame: its value checked while the
// command line is parsed, its text in the command's help.
#include <gtest/gtest.h>

#include "base/flag/pathflag.h"
#include "base/program/program.h"

namespace tools::cmd {
namespace {

// Shared between the test and the command's callbacks, so a test can inspect the parsed path after
// the run has returned.
struct Probe {
  base::flag::PathFlag path;
  int status = 0;
};

base::program::Command ProbeCommand(std::shared_ptr<Probe> probe) {
  return {
      .name = "probe",
      .synopsis = "probe the frame",
      .usage = "probe:\n  Probe.\n",
      .set_flags =
          [probe](base::flag::FlagSet& f) {
            // One probe serves several runs, so the path is reset here to keep an earlier run's
            // value from showing through.
            probe->path = base::flag::PathFlag{};
            f.Var(&probe->path, "file", "path to file");
            f.IntVar(&probe->status, "status", 0, "exit status");
          },
      .run = [probe](const base::program::Call&) { return static_cast<base::program::ExitStatus>(probe->status); },
  };
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the program in this process and returns its status with both output streams. The program
// name is inserted before the pointers are taken, because argv points into the strings of args and
// growing the vector could move them.
Outcome RunProbe(std::vector<std::string> args, std::shared_ptr<Probe> probe) {
  args.insert(args.begin(), "/usr/local/bin/probe-tool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status =
      base::program::Run(static_cast<int>(argv.size()), argv.data(), {.commands = {ProbeCommand(probe)}});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  return {status, out, err};
}

TEST(ProgramFrame, PathFlagOnTheCommandLine) {
  auto probe = std::make_shared<Probe>();
  auto got = RunProbe({"probe", "-file", "/tmp/../tmp/"}, probe);
  EXPECT_EQ(got.status, 0);
  // "/tmp/../tmp/" is cleaned to "/tmp", whose directory is "/".
  EXPECT_EQ(probe->path.String(), "abs: /tmp, dir: /");

  got = RunProbe({"probe", "-file=/no/such/file.yml"}, probe);
  // The path is rejected while flags are parsed, so the status is the usage error 2 and not the
  // probe's own status.
  EXPECT_EQ(got.status, 2);
  const std::string help =
      "probe:\n  Probe.\n"
      "  -file value\n    \tpath to file\n"
      "  -status int\n    \texit status\n";
  EXPECT_EQ(got.err,
            "invalid value \"/no/such/file.yml\" for flag -file: "
            "stat /no/such/file.yml: no such file or directory\n" +
                help);
  // Help that was asked for goes to standard output; after the bad flag the same text followed the
  // error on standard error.
  got = RunProbe({"help", "probe"}, probe);
  EXPECT_EQ(got.out, help);
}

}  // namespace
}  // namespace tools::cmd
