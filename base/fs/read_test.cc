#include "base/fs/read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace base::fs {
namespace {

class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.Path().string();
    file_ = dir_ + "/f.txt";
    std::ofstream(file_) << "content\n";
    fifo_ = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }

  support::TempDir tmp_{"fs-read"};
  std::string dir_;
  std::string file_;
  std::string fifo_;
};

TEST_F(ReadTest, ReadFileReadsAnything) {
  EXPECT_EQ(ReadFile(file_).value(), "content\n");
  auto missing = ReadFile(dir_ + "/nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + dir_ + "/nope: no such file or directory");
  auto dir = ReadFile(dir_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "read " + dir_ + ": is a directory");
}

TEST_F(ReadTest, ReadRegularFileRefusesOtherTypesWithoutWaiting) {
  EXPECT_EQ(ReadRegularFile(file_).value(), "content\n");
  auto dir = ReadRegularFile(dir_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "open " + dir_ + ": is a directory");
  auto fifo = ReadRegularFile(fifo_);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().Text(), "open " + fifo_ + ": not a regular file");
  auto fd = OpenRegularFile(file_);
  ASSERT_TRUE(fd);
  EXPECT_TRUE(fd->Valid());

  const SizeCap cap{8, "settings"};
  EXPECT_EQ(ReadRegularFile(file_, cap).value(), "content\n");
  auto big = ReadRegularFile(file_, SizeCap{7, "settings"});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), "read " + file_ + ": settings larger than 7 bytes");
  auto capped_fifo = ReadRegularFile(fifo_, cap);
  ASSERT_FALSE(capped_fifo);
  EXPECT_EQ(capped_fifo.error().Text(), "open " + fifo_ + ": not a regular file");
}

TEST_F(ReadTest, ReadFileOrPipeTakesFilesAndPipesUpToTheCap) {
  const base::Context ctx = base::Context::Background();
  const SizeCap cap{8, "body"};
  EXPECT_EQ(ReadFileOrPipe(ctx, file_, cap).value(), "content\n");
  auto big = ReadFileOrPipe(ctx, file_, SizeCap{7, "body"});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), "read " + file_ + ": body larger than 7 bytes");
  auto dir = ReadFileOrPipe(ctx, dir_, cap);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "read " + dir_ + ": is a directory");
  std::string got;
  std::thread writer([&] { std::ofstream(fifo_) << "piped"; });
  got = ReadFileOrPipe(ctx, fifo_, cap).value();
  writer.join();
  EXPECT_EQ(got, "piped");
}

}  // namespace
}  // namespace base::fs
