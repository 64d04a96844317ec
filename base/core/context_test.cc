#include "base/core/context.h"

#include <gtest/gtest.h>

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
  EXPECT_TRUE(grandchild.Err().error().Is(ErrCanceled));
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
  EXPECT_TRUE(child.Err().error().Is(ErrDeadlineExceeded));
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
  EXPECT_TRUE(slept.error().Is(ErrCanceled));
}

TEST(ContextTest, SleepWithoutCancellationReturnsNothing) {
  EXPECT_TRUE(Context::Background().Sleep(1ms));
  EXPECT_TRUE(Context::Background().SleepUntil(std::chrono::system_clock::now() - 1s));
}

}  // namespace
}  // namespace base
