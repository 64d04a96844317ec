/*
 * Checks PathFlag against real files: existence, lexical cleaning, the derived directory and the
 * treatment of symbolic links. The fixture moves the whole process into a temporary directory and
 * sets $PWD to match, since relative paths are resolved against both.
 */
#include "base/flag/pathflag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace base::flag {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory under /tmp, restoring the working
// directory and $PWD afterwards.
class PathFlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    root_ = tmp_.Path();
    fs::create_directories(root_ / "a");
    std::ofstream(root_ / "a" / "b.yml") << "x";
    fs::current_path(root_);
    setenv("PWD", root_.c_str(), 1);
  }
  void TearDown() override {
    // The working directory belongs to the process, so later tests would inherit it if it were not
    // put back.
    fs::current_path(old_cwd_);
    setenv("PWD", old_cwd_.c_str(), 1);
  }

  fs::path old_cwd_;
  support::TempDir tmp_{"pathflag"};
  fs::path root_;
};

TEST_F(PathFlagTest, RelativeFileIsJoinedToTheWorkingDirectory) {
  PathFlag f;
  ASSERT_TRUE(f.Set("a/b.yml"));
  EXPECT_EQ(f.Abs, (root_ / "a/b.yml").string());
  EXPECT_EQ(f.Dir, (root_ / "a").string());
  EXPECT_EQ(f.String(), "abs: " + f.Abs + ", dir: " + f.Dir);
}

TEST_F(PathFlagTest, DirectoryWithTrailingSlashIsCleaned) {
  PathFlag f;
  // Without cleaning, the trailing slash would make Dir the directory "a" itself and not its
  // parent.
  ASSERT_TRUE(f.Set((root_ / "a").string() + "/"));
  EXPECT_EQ(f.Abs, (root_ / "a").string());
  EXPECT_EQ(f.Dir, root_.string());
  ASSERT_TRUE(f.Set("./a//./../a/b.yml"));
  EXPECT_EQ(f.Abs, (root_ / "a/b.yml").string());
  ASSERT_TRUE(f.Set("/"));
  EXPECT_EQ(f.String(), "abs: /, dir: /");
  ASSERT_TRUE(f.Set("/tmp"));
  EXPECT_EQ(f.Dir, "/");
}

TEST_F(PathFlagTest, MissingPathGivesTheStatError) {
  PathFlag f;
  // A missing file, a missing parent and an empty text fail alike; the last reads "stat : no such
  // file or directory".
  for (std::string missing : {"nope.yml", "a/nope/b.yml", ""}) {
    auto ok = f.Set(missing);
    ASSERT_FALSE(ok.has_value());
    EXPECT_EQ(ok.error().Text(), "stat " + missing + ": no such file or directory");
  }
  EXPECT_EQ(PathFlag{}.String(), "abs: , dir: ");
}

// A directory reached through a symbolic link keeps the link's name: the
// path is never resolved.
TEST_F(PathFlagTest, SymbolicLinksAreNotResolved) {
  fs::create_directory_symlink(root_ / "a", root_ / "link");
  fs::current_path(root_ / "link");
  // The kernel reports the working directory as root_/a, so only $PWD still carries the link's
  // name.
  setenv("PWD", (root_ / "link").c_str(), 1);
  PathFlag f;
  ASSERT_TRUE(f.Set("b.yml"));
  EXPECT_EQ(f.Abs, (root_ / "link/b.yml").string());
  ASSERT_TRUE(f.Set("../link/b.yml"));
  EXPECT_EQ(f.Abs, (root_ / "link/b.yml").string());
}

}  // namespace
}  // namespace base::flag
