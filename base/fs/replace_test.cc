#include "base/fs/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The entries of `dir`, to see that no temporary file is left.
size_t Entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir)) ++n;
  return n;
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.Path().string(); }
  support::TempDir tmp_{"fs-replace"};
  std::string dir_;
};

TEST_F(ReplacingFileTest, ReplacesWholeWithTheChosenMode) {
  const std::string path = dir_ + "/out.csv";
  std::ofstream(path) << "old";
  ReplacingFile f;
  ASSERT_TRUE(f.Open(path, 0600));
  ASSERT_TRUE(f.Write("new content"));
  EXPECT_EQ(Slurp(path), "old");  // nothing visible before the commit
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Slurp(path), "new content");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries(dir_), 1u);
}

TEST_F(ReplacingFileTest, DiscardLeavesThePathAsItWas) {
  const std::string path = dir_ + "/out.csv";
  std::ofstream(path) << "old";
  {
    ReplacingFile f;
    ASSERT_TRUE(f.Open(path, 0644));
    ASSERT_TRUE(f.Write("new"));
  }
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(Entries(dir_), 1u);
}

TEST_F(ReplacingFileTest, ALinkIsKeptAndItsFileReplaced) {
  const std::string file = dir_ + "/real";
  const std::string link = dir_ + "/link";
  std::ofstream(file) << "old";
  stdfs::create_symlink("real", link);
  ReplacingFile f;
  ASSERT_TRUE(f.Open(link, 0600));
  ASSERT_TRUE(f.Write("new"));
  ASSERT_TRUE(f.Commit());
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(Slurp(file), "new");
}

TEST_F(ReplacingFileTest, RefusesADirectoryAndALinkLoop) {
  ReplacingFile f;
  auto dir = f.Open(dir_, 0600);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "open " + dir_ + ": is a directory");
  stdfs::create_symlink("loop", dir_ + "/loop");
  ReplacingFile g;
  auto loop = g.Open(dir_ + "/loop", 0600);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Text(), "open " + dir_ + "/loop: too many levels of symbolic links");
}

TEST_F(ReplacingFileTest, AFifoWithoutReaderFailsAtOnce) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ReplacingFile f;
  auto r = f.Open(fifo, 0600);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "open " + fifo + ": no such device or address");
}

TEST_F(ReplacingFileTest, AFailedRenameKeepsTheCompleteFile) {
  const std::string path = dir_ + "/out";
  ReplacingFile f;
  ASSERT_TRUE(f.Open(path, 0600));
  ASSERT_TRUE(f.Write("data"));
  // A directory now stands where the file goes: the rename fails.
  stdfs::create_directory(path);
  stdfs::create_directory(path + "/inside");
  auto r = f.Commit();
  ASSERT_FALSE(r);
  ASSERT_FALSE(f.Kept().empty());
  EXPECT_EQ(r.error().Text().rfind("rename " + f.Kept() + " " + path + ": ", 0), 0u) << r.error().Text();
  EXPECT_EQ(Slurp(f.Kept()), "data");
}

}  // namespace
}  // namespace base::fs
