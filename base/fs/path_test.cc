#include "base/fs/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace base::fs {
namespace {

TEST(CleanPath, FollowsLexicalRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/", "a"},
      {"a//b", "a/b"},
      {"a/./b", "a/b"},
      {"a/../b", "b"},
      {"../a", "../a"},
      {"a/../..", ".."},
      {"/..", "/"},
      {"/../a/", "/a"},
      {"a/b/../../..", ".."},
      {"./", "."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(DirOf, IsTheCleanedDirectory) {
  EXPECT_EQ(DirOf("/x"), "/");
  EXPECT_EQ(DirOf("x"), ".");
  EXPECT_EQ(DirOf("/a/b/c"), "/a/b");
  EXPECT_EQ(DirOf("a//b/"), "a/b");
}

TEST(BaseOf, IsTheLastElement) {
  EXPECT_EQ(BaseOf("/a/b"), "b");
  EXPECT_EQ(BaseOf("b"), "b");
  EXPECT_EQ(BaseOf("a/"), "");
}

TEST(StatNotExist, OnlyReportsAMissingPath) {
  support::TempDir tmp("fs-path");
  EXPECT_TRUE(StatNotExist(tmp.Path().string()));
  const std::string missing = tmp.Path().string() + "/nope";
  auto r = StatNotExist(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "stat " + missing + ": no such file or directory");
}

TEST(Exists, TellsAMissingPathFromAFailedLook) {
  support::TempDir tmp("fs-path");
  const std::string dir = tmp.Path().string();
  std::filesystem::create_directory(dir + "/d");
  EXPECT_TRUE(Exists(dir + "/d").value());
  EXPECT_FALSE(Exists(dir + "/nope").value());
  std::filesystem::create_directory_symlink(dir + "/nope", dir + "/dangling");
  EXPECT_FALSE(Exists(dir + "/dangling").value());
  std::ofstream(dir + "/f") << "x";
  auto under_file = Exists(dir + "/f/x");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().Text(), "stat " + dir + "/f/x: not a directory");
}

TEST(AbsPath, CleansAnAbsolutePathWithoutTheWorkingDirectory) { EXPECT_EQ(AbsPath("/a/./b/../c/").value(), "/a/c"); }

}  // namespace
}  // namespace base::fs
