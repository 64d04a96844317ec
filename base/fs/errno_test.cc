/*
 * Checks the exact error texts, which rely on strerror's English wording.
 */
#include "base/fs/errno.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace base::fs {
namespace {

TEST(ErrnoText, LowerCasesTheFirstLetter) {
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(EACCES), "permission denied");
  EXPECT_EQ(ErrnoText(EIO), "input/output error");
}

// The second letter, F, is a capital too, so the first is kept.
TEST(ErrnoText, KeepsAnAcronym) { EXPECT_EQ(ErrnoText(EDOTDOT), "RFS specific error"); }

TEST(PathError, IsGosText) {
  EXPECT_EQ(PathError("open", "/x", EACCES).Text(), "open /x: permission denied");
  // An empty path still leaves its space before the colon.
  EXPECT_EQ(PathError("stat", "", ENOENT).Text(), "stat : no such file or directory");
}

}  // namespace
}  // namespace base::fs
