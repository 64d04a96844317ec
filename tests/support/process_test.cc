// The process runner as the black-box tests rely on it.
#include "tests/support/process.h"

#include <csignal>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tests::support {
namespace {

// Runs `fn` and returns the texts of the test failures it raised, which are
// kept from failing this test.
template <class Fn>
std::vector<std::string> FailuresOf(Fn fn) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // Only failures raised on this thread are caught, which works because Start and Wait report on
    // their caller's thread. The results are read after the block, once the normal reporter is
    // back.
    fn();
  }
  std::vector<std::string> out;
  for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
  return out;
}

TEST(RunTest, CollectsStreamsStatusAndStdin) {
  // cat ends only at end of file, so this also shows that the input is closed after its last byte.
  RunResult r = support::Run("sh", {"-c", "cat; echo oops >&2; exit 3"}, {}, "hello\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "hello\n");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_FALSE(r.timed_out);
}

TEST(RunTest, EnvironmentIsReplacedButKeepsPath) {
  setenv("MORVA_TEST_LEAK", "leaked", 1);
  RunResult r = support::Run("sh", {"-c", "echo \"[$MORVA_TEST_LEAK][$ONLY] $PATH\""}, {{"ONLY", "given"}});
  EXPECT_EQ(r.exit_code, 0);
  // The text before the first space is compared: the leaked variable must be empty and the given
  // one present.
  EXPECT_EQ(r.out.substr(0, r.out.find(' ')), "[][given]");
  EXPECT_NE(r.out.find(std::getenv("PATH")), std::string::npos);
}

TEST(RunTest, LargeInputAndOutputDoNotDeadlock) {
  // 4 MiB is far more than a pipe holds, so writing all of it before reading would leave both
  // sides waiting.
  std::string big(4 << 20, 'x');
  RunResult r = support::Run("cat", {}, {}, big);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), big.size());
}

TEST(RunTest, OverrunningProgramIsKilledAndFailsTheTest) {
  RunResult r;
  auto failures = FailuresOf([&] { r = support::Run("sleep", {"30"}, {}, "", std::chrono::seconds(1)); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("did not end within 1s"), std::string::npos) << failures[0];
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, 128 + SIGKILL);
}

TEST(RunTest, MissingProgramFailsClearly) {
  // The slash skips the lookup, so the error comes from the spawn itself.
  auto failures = FailuresOf([] { support::Run("/nonexistent/program", {}); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("cannot start /nonexistent/program"), std::string::npos);
}

TEST(RunningProcessTest, SignalEndsAProcessThatTrapsIt) {
  // The shell runs its trap once the current sleep ends, so short sleeps keep the reaction quick.
  auto p = RunningProcess::Start("sh", {"-c", "trap 'echo got; exit 7' INT; echo ready; while :; do sleep 0.05; done"},
                                 {}, "", std::chrono::seconds(30));
  ASSERT_NE(p, nullptr);
  // "ready" is printed after the trap is set; a SIGINT sent earlier could kill the shell and give
  // 130 instead of 7.
  ASSERT_TRUE(p->WaitForOutput("ready\n", std::chrono::seconds(10)));
  p->Signal(SIGINT);
  RunResult r = p->Wait();
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.out, "ready\ngot\n");
}

}  // namespace
}  // namespace tests::support
