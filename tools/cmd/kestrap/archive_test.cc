#include "tools/cmd/kestrap/archive.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tools::cmd::kestrap {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Runs a shell command; its standard output and exit status.
std::pair<std::string, int> Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  return {out, WEXITSTATUS(status)};
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kestrap-archive-" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  void Write(const std::string& path, const std::string& content) {
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }

  std::string root_;
  fs::path old_cwd_;
};

TEST_F(ArchiveTest, CopiesTheLogAndItsRotations) {
  const std::string logs = root_ + "/containers/ab";
  Write(logs + "/ab-json.log", "current\n");
  Write(logs + "/ab-json.log.1", "older\n");
  Write(logs + "/ab-json.log.2.gz", "oldest");
  Write(logs + "/config.v2.json", "{}");
  fs::create_directories(logs + "/checkpoints");
  fs::create_directories(logs + "/ab-json.log.d");
  ASSERT_TRUE(copyFiles(logs + "/ab-json.log", "work/a/ab"));
  std::vector<std::string> got;
  for (const auto& e : fs::directory_iterator("work/a/ab")) got.push_back(e.path().filename());
  std::sort(got.begin(), got.end());
  EXPECT_THAT(got, ElementsAre("ab-json.log", "ab-json.log.1", "ab-json.log.2.gz"));
  EXPECT_EQ(Slurp("work/a/ab/ab-json.log.1"), "older\n");
  EXPECT_EQ(fs::status("work/a").permissions() & fs::perms::group_write, fs::perms::none);

  // Without a log file the current directory's files are taken.
  Write("loose.txt", "x");
  ASSERT_TRUE(copyFiles("", "work/none"));
  EXPECT_TRUE(fs::exists("work/none/loose.txt"));
  EXPECT_FALSE(fs::exists("work/none/work"));
}

TEST_F(ArchiveTest, CopyFailuresNameThePath) {
  auto missing = copyFiles(root_ + "/gone/x-json.log", "work/x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + root_ + "/gone: no such file or directory");

  // A log path whose entry cannot be read (here: a link to a directory).
  fs::create_directories(root_ + "/logs/target");
  fs::create_directory_symlink(root_ + "/logs/target", root_ + "/logs/c-json.log");
  auto unreadable = copyFiles(root_ + "/logs/c-json.log", "work/c");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().Text(), "read " + root_ + "/logs/c-json.log: is a directory");
  if (geteuid() != 0) {
    Write(root_ + "/logs2/d-json.log", "secret");
    fs::permissions(root_ + "/logs2/d-json.log", fs::perms::none);
    auto denied = copyFiles(root_ + "/logs2/d-json.log", "work/d");
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().Text(), "open " + root_ + "/logs2/d-json.log: permission denied");
  }
}

TEST_F(ArchiveTest, ArchiveReadsBackWithTarAndGzip) {
  const std::string dir = "kes-trap-20250102030405";
  Write(dir + "/web/w-json.log", "web line\n");
  Write(dir + "/api/a-json.log", std::string(300000, 'a'));
  Write(dir + "/api/a-json.log.1", "");
  fs::permissions(dir + "/api/a-json.log.1", fs::perms::owner_read | fs::perms::group_read);
  const std::string long_name(120, 'n');
  Write(dir + "/api/" + long_name, "long");
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  utimensat(AT_FDCWD, (dir + "/web/w-json.log").c_str(), times, 0);
  ASSERT_TRUE(createArchiveFile(dir));

  EXPECT_EQ(Shell("gzip -t " + dir + ".tar.gz").second, 0);
  auto [list, status] = Shell("tar -tzf " + dir + ".tar.gz");
  ASSERT_EQ(status, 0);
  // libarchive marks directories with a trailing slash.
  EXPECT_EQ(list, dir + "/\n" + dir + "/api/\n" + dir + "/api/a-json.log\n" + dir + "/api/a-json.log.1\n" + dir +
                      "/api/" + long_name + "\n" + dir + "/web/\n" + dir + "/web/w-json.log\n");
  auto [verbose, vstatus] = Shell("TZ=UTC tar --numeric-owner -tvzf " + dir + ".tar.gz " + dir + "/web/w-json.log " +
                                  dir + "/api/a-json.log.1");
  ASSERT_EQ(vstatus, 0);
  const std::string owner = std::to_string(getuid()) + "/" + std::to_string(getgid());
  EXPECT_THAT(verbose, ::testing::HasSubstr("-r--r----- " + owner));
  EXPECT_THAT(verbose, ::testing::HasSubstr(" 9 2023-11-14 22:13 " + dir + "/web/w-json.log"));

  fs::create_directories("out");
  ASSERT_EQ(Shell("tar -xzf " + dir + ".tar.gz -C out").second, 0);
  EXPECT_EQ(Slurp("out/" + dir + "/api/a-json.log"), std::string(300000, 'a'));
  EXPECT_EQ(Slurp("out/" + dir + "/api/" + long_name), "long");
}

TEST_F(ArchiveTest, FailuresAreReported) {
  // A missing working directory still leaves a valid, empty archive.
  auto missing = createArchiveFile("kes-trap-20250102030406");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "lstat kes-trap-20250102030406: no such file or directory");
  auto [list, status] = Shell("tar -tzf kes-trap-20250102030406.tar.gz");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list, "");

  // A full disk: the last writes, made when the streams are closed, fail too.
  Write("small/a/x.log", "tiny");
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  auto tiny = writeArchive("small", full, "small.tar.gz");
  close(full);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error().Text(), "write small.tar.gz: no space left on device");

  Write("big/a/x.log", std::string(4 << 20, 'x'));
  const int full2 = open("/dev/full", O_WRONLY);
  auto big = writeArchive("big", full2, "big.tar.gz");
  close(full2);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), "write big.tar.gz: no space left on device");

  fs::create_directories("ro");
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() != 0) {
    auto denied = createArchiveFile("ro/kes-trap-1");
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().Text(), "open ro/kes-trap-1.tar.gz: permission denied");
  }
}

TEST(WorkingDirName, FourteenDigitsOfLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(workingDirName(1735787045), "kes-trap-20250102030405");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace tools::cmd::kestrap
