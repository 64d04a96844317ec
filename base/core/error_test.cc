/*
 * Checks that text, payload and identity stay reachable through several layers of wrapping.
 */
#include "base/core/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

const Error kSentinel("sentinel");

struct Payload {
  int status;
};

TEST(ErrorTest, WrappingKeepsTheChainInspectable) {
  Error inner = Error::WithPayload("got 404 error: x", Payload{404});
  Error mid = Wrap("failed to call do", inner);
  // The chain is outer, "failed to request", mid, inner, so As passes three nodes without a
  // payload before it finds 404.
  Error outer = Error::Wrapping("unknown algorithm: \"x\"", Wrap("failed to request", mid));

  EXPECT_EQ(mid.Text(), "failed to call do: got 404 error: x");
  EXPECT_EQ(outer.Text(), "unknown algorithm: \"x\"");
  ASSERT_NE(outer.As<Payload>(), nullptr);
  EXPECT_EQ(outer.As<Payload>()->status, 404);
  EXPECT_EQ(Error("other").As<Payload>(), nullptr);

  EXPECT_TRUE(Wrap("a", Wrap("b", kSentinel)).Is(kSentinel));
  // Identity, not text, decides.
  EXPECT_FALSE(Error("sentinel").Is(kSentinel));
}

}  // namespace
}  // namespace base
