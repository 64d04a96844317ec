// A path flag through the program frame: its value checked while the
// command line is parsed, its text in the command's help.
#include <gtest/gtest.h>

#include "base/flag/pathflag.h"
#include "base/program/program.h"

namespace tools::cmd {
namespace {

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
    return static_cast<base::subcommands::ExitStatus>(status_);
  }
  base::flag::PathFlag path;

 private:
  int status_ = 0;
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunProbe(std::vector<std::string> args, std::shared_ptr<ProbeCommand> probe) {
  args.insert(args.begin(), "/usr/local/bin/probe-tool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = base::program::Run(static_cast<int>(argv.size()), argv.data(), {.commands = {probe}});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  return {status, out, err};
}

TEST(ProgramFrame, PathFlagOnTheCommandLine) {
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
