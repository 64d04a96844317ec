/*
 * Checks the parallel gzip writer against the system's gzip tool and against a device that refuses
 * writes. Compress sends pieces through a new writer into a temporary file, and Shell runs gzip on
 * that file and returns its output and exit status. The fixture picks the path before each test
 * and removes the file afterwards.
 */
#include "tools/archive/gzip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>

namespace tools::archive {
namespace {

namespace fs = std::filesystem;

// Reads until end of file before pclose, so the child cannot stall on a full pipe. Only standard
// output is captured.
std::pair<std::string, int> Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 65536> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  return {out, WEXITSTATUS(pclose(p))};
}

class GzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a file.
    path_ = (fs::temp_directory_path() / ("gzip-test-" + std::to_string(getpid()) + ".gz")).string();
  }
  void TearDown() override { fs::remove(path_); }

  // Writes the pieces through a fresh writer into the file.
  void Compress(const std::vector<std::string>& pieces, unsigned workers) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FileSink file(fd, path_);
    {
      // The inner scope ends the writer, and with it the worker threads, before the descriptor is
      // closed.
      ParallelGzipWriter w(file, workers);
      for (const auto& p : pieces) ASSERT_TRUE(w.Write(p));
      ASSERT_TRUE(w.Close());
    }
    close(fd);
  }

  std::string path_;
};

TEST_F(GzipTest, ReadsBackWhateverTheSplit) {
  // Text and random bytes, over several blocks and not a whole number of
  // them, written in pieces that straddle the block boundaries.
  std::mt19937 rnd(7);
  std::string data;
  while (data.size() < 3 * kGzipBlockSize + 12345) {
    data += "{\"log\":\"line " + std::to_string(rnd()) + "\\n\",\"stream\":\"stdout\"}\n";
    if (rnd() % 50 == 0) {
      for (int i = 0; i < 3000; ++i) data += static_cast<char>(rnd());
    }
  }
  std::vector<std::string> pieces;
  for (size_t at = 0; at < data.size();) {
    // A piece may be 0 bytes long, which also exercises Write with empty data.
    const size_t n = std::min<size_t>(data.size() - at, rnd() % 700000);
    pieces.push_back(data.substr(at, n));
    at += n;
  }
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    Compress(pieces, workers);
    EXPECT_EQ(Shell("gzip -t " + path_).second, 0);
    auto [out, status] = Shell("gzip -dc " + path_);
    EXPECT_EQ(status, 0);
    // Compared with EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(out == data) << "decompressed " << out.size() << " bytes of " << data.size();
  }

  // Exactly one block, and nothing at all.
  Compress({std::string(kGzipBlockSize, 'x')}, 2);
  EXPECT_EQ(Shell("gzip -dc " + path_).first, std::string(kGzipBlockSize, 'x'));
  Compress({}, 2);
  auto [empty, status] = Shell("gzip -dc " + path_);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(empty, "");
}

TEST_F(GzipTest, AWriteFailureSticks) {
  // On Linux /dev/full opens normally but fails each write with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  FileSink sink(full, "out.gz");
  ParallelGzipWriter w(sink, 2);
  // With 2 workers the first three blocks are only queued; the fourth Write has to drain one and
  // meets the error.
  const std::string block(kGzipBlockSize, 'z');
  base::Result<void> ok;
  // The failure shows at a later Write or at Close, and stays.
  for (int i = 0; i < 8 && ok; ++i) ok = w.Write(block);
  if (ok) ok = w.Close();
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().Text(), "write out.gz: no space left on device");
  EXPECT_EQ(w.Write("x").error().Text(), "write out.gz: no space left on device");
  EXPECT_EQ(w.Close().error().Text(), "write out.gz: no space left on device");
  close(full);
}

}  // namespace
}  // namespace tools::archive
