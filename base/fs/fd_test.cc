/*
 * Checks with real pipes when a descriptor is closed, and which path a failed write names.
 */
#include "base/fs/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace base::fs {
namespace {

// F_GETFD changes nothing and fails on a closed descriptor.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesOnEveryWayOut) {
  int raw[2];
  ASSERT_EQ(pipe(raw), 0);
  {
    Fd r(raw[0]);
    Fd w(raw[1]);
    // The move leaves -1 in w, so only moved closes raw[1] at the end of the block.
    Fd moved = std::move(w);
    EXPECT_FALSE(w.Valid());
    EXPECT_EQ(moved.Get(), raw[1]);
  }
  EXPECT_FALSE(IsOpen(raw[0]));
  EXPECT_FALSE(IsOpen(raw[1]));
}

TEST(Fd, ReleaseGivesTheDescriptorUp) {
  int raw[2];
  ASSERT_EQ(pipe(raw), 0);
  {
    Fd r(raw[0]);
    EXPECT_EQ(r.Release(), raw[0]);
    Fd w(raw[1]);
    EXPECT_TRUE(w.Close("pipe"));
    EXPECT_FALSE(w.Valid());
  }
  // The released end outlives its former owner, so the test closes it itself below.
  EXPECT_TRUE(IsOpen(raw[0]));
  EXPECT_FALSE(IsOpen(raw[1]));
  ::close(raw[0]);
}

TEST(Fd, NegativeValuesAreNotClosed) {
  Fd none;
  Fd cwd(AT_FDCWD);
  EXPECT_FALSE(none.Valid());
  EXPECT_EQ(cwd.Get(), AT_FDCWD);
}

TEST(WriteAll, NamesThePathOnFailure) {
  int raw[2];
  ASSERT_EQ(pipe(raw), 0);
  Fd r(raw[0]);
  Fd w(raw[1]);
  EXPECT_TRUE(WriteAll(w.Get(), "abc", "p"));
  char buf[4] = {};
  EXPECT_EQ(read(r.Get(), buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  // The read end of a pipe cannot be written to, which gives EBADF.
  auto bad = WriteAll(r.Get(), "x", "/some/path");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "write /some/path: bad file descriptor");
}

}  // namespace
}  // namespace base::fs
