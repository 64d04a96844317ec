#include "base/core/context.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesChildrenButNotParents) {
  Context parent = Context::WithCancel(Context::Background());
  Context child = Context::WithCancel(parent);
  Context grandchild = Context::WithTimeout(child, 1h);
  EXPECT_TRUE(grandchild.Err());

  child.Cancel();
  EXPECT_FALSE(parent.Done());
  ASSERT_FALSE(grandchild.Err());
  EXPECT_TRUE(grandchild.Err().error().Is(kErrCanceled));
  EXPECT_EQ(child.Err().error().Text(), "context canceled");

  // A child of a cancelled context starts cancelled.
  EXPECT_TRUE(Context::WithCancel(child).Done());
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, DeadlineEndsWaitsWithItsOwnError) {
  Context ctx = Context::WithTimeout(Context::Background(), 20ms);
  auto slept = ctx.Sleep(1h);
  ASSERT_FALSE(slept);
  EXPECT_EQ(slept.error().Text(), "context deadline exceeded");
  // Children inherit the earlier deadline.
  Context child = Context::WithTimeout(ctx, 1h);
  EXPECT_TRUE(child.Err().error().Is(kErrDeadlineExceeded));
}

TEST(ContextTest, SleepEndsWhenAnotherThreadCancels) {
  Context ctx = Context::WithCancel(Context::Background());
  std::thread t([ctx] {
    std::this_thread::sleep_for(10ms);
    ctx.Cancel();
  });
  auto slept = ctx.Sleep(1h);
  t.join();
  ASSERT_FALSE(slept);
  EXPECT_TRUE(slept.error().Is(kErrCanceled));
}

TEST(ContextTest, SleepWithoutCancellationReturnsNothing) {
  EXPECT_TRUE(Context::Background().Sleep(1ms));
  EXPECT_TRUE(Context::Background().SleepUntil(std::chrono::system_clock::now() - 1s));
}

// Waits up to 10 s for `ctx` to end; true when it did.
bool EndsSoon(const Context& ctx) {
  for (int i = 0; i < 1000 && !ctx.Done(); ++i) std::this_thread::sleep_for(10ms);
  return ctx.Done();
}

TEST(SignalTest, EachSignalEndsTheContextsTakenBeforeIt) {
  Context run = SignalContext();
  Context before = Context::WithTimeout(SignalContextFromNow(), 1h);
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(EndsSoon(before));
  EXPECT_TRUE(before.Err().error().Is(kErrCanceled));
  EXPECT_TRUE(run.Done());

  // Taken after the first signal: only the next one ends it.
  Context after = SignalContextFromNow();
  EXPECT_FALSE(after.Done());
  kill(getpid(), SIGINT);
  EXPECT_TRUE(EndsSoon(after));
}

TEST(SignalTest, PastTheGraceTheSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetSignalGrace(200ms);
        Context run = SignalContext();
        kill(getpid(), SIGTERM);
        // The run's context ends, but nothing here looks at it.
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// The watcher thread outlives main: signals that keep arriving while the
// process runs its exit handlers must not touch what those handlers destroy.
TEST(SignalTest, ExitWhileSignalsKeepArrivingIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EXIT(
        {
          Context run = SignalContext();
          std::thread([] {
            for (;;) {
              kill(getpid(), SIGTERM);
              std::this_thread::sleep_for(20us);
            }
          }).detach();
          while (!run.Done()) std::this_thread::sleep_for(1ms);
          (void)SignalContextFromNow();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace base
