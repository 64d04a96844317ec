#include "base/fs/own.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/fs/copy.h"
#include "base/fs/read.h"
#include "base/fs/replace.h"
#include "tests/support/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

class OwnTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.Path().string(); }
  mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  support::TempDir tmp_{"fs-own"};
  std::string dir_;
};

TEST_F(OwnTest, MakeOwnDirsMakesMissingElementsOwnerOnlyAndRefusesLinks) {
  const auto was = stdfs::current_path();
  stdfs::current_path(dir_);
  struct Back {
    stdfs::path to;
    ~Back() { stdfs::current_path(to); }
  } back{was};
  stdfs::create_directory("open");
  stdfs::permissions("open", stdfs::perms::all);
  ASSERT_TRUE(MakeOwnDirs("open/a/b"));
  EXPECT_EQ(ModeOf("open"), 0700u);
  EXPECT_EQ(ModeOf("open/a/b"), 0700u);
  EXPECT_TRUE(MakeOwnDirs("./open//a/b"));  // existing ones are opened again

  stdfs::create_directory_symlink(dir_ + "/open", "link");
  auto link = MakeOwnDirs("link/c");
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().Text(), "refusing link: a symbolic link");
  std::ofstream("file") << "x";
  auto file = MakeOwnDirs("file/c");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().Text(), "refusing file: a regular file");
  auto empty = MakeOwnDirs(".");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "mkdir .: no such file or directory");
}

TEST_F(OwnTest, ReadDirNamesSortsAndTellsDirectories) {
  for (const char* n : {"b", "a", "c"}) std::ofstream(dir_ + "/" + n) << n;
  stdfs::create_directory(dir_ + "/d");
  std::vector<bool> is_dir;
  EXPECT_EQ(ReadDirNames(dir_, &is_dir).value(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(is_dir, (std::vector<bool>{false, false, false, true}));
  auto fd = OpenDirAt(AT_FDCWD, dir_, dir_);
  ASSERT_TRUE(fd);
  EXPECT_EQ(ReadDirNames(fd->Get(), dir_, nullptr).value().size(), 4u);
  auto missing = ReadDirNames(dir_ + "/none", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + dir_ + "/none: no such file or directory");
}

TEST_F(OwnTest, CreateOwnFileTruncatesOurOwnFileAndNeverFollowsALink) {
  const std::string path = dir_ + "/out";
  ASSERT_TRUE(CreateOwnFile(path));
  EXPECT_EQ(ModeOf(path), 0600u);
  std::ofstream(path) << "old content";
  auto again = CreateOwnFile(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(stdfs::file_size(path), 0u);

  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  stdfs::create_symlink(victim, dir_ + "/link");
  auto link = CreateOwnFile(dir_ + "/link");
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().Text(), "refusing " + dir_ + "/link: a symbolic link");
  EXPECT_EQ(stdfs::file_size(victim), 4u);
}

TEST_F(OwnTest, RemoveOwnDirLeavesOthersAlone) {
  stdfs::create_directories(dir_ + "/w/x");
  std::ofstream(dir_ + "/w/x/f") << "x";
  stdfs::create_directory_symlink(dir_ + "/w", dir_ + "/link");
  EXPECT_TRUE(RemoveOwnDir(dir_ + "/link"));  // a link is not our directory
  EXPECT_TRUE(stdfs::exists(dir_ + "/w/x/f"));
  EXPECT_TRUE(RemoveOwnDir(dir_ + "/w"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/w"));
  EXPECT_TRUE(RemoveOwnDir(dir_ + "/w"));  // already gone
}

TEST_F(OwnTest, OpenRegularAtNamesTheKindWhenAsked) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir_ + "/f") << "x";
  stdfs::create_symlink(dir_ + "/f", dir_ + "/link");
  const RegularOpen walk{.follow = false, .name_kind = true};
  struct {
    std::string path;
    RegularOpen how;
    std::string error;  // empty: opened
  } cases[] = {
      {dir_ + "/f", walk, ""},
      {dir_ + "/link", {}, ""},
      {dir_ + "/link", walk, "open " + dir_ + "/link: not a regular file (symbolic link)"},
      {fifo, walk, "open " + fifo + ": not a regular file (named pipe)"},
      {fifo, {}, "open " + fifo + ": not a regular file"},
      {dir_, {.name_kind = true}, "open " + dir_ + ": not a regular file (directory)"},
      {dir_, {}, "open " + dir_ + ": is a directory"},
  };
  for (const auto& c : cases) {
    struct stat st {};
    auto fd = OpenRegularAt(AT_FDCWD, c.path, c.path, c.how, &st);
    if (c.error.empty()) {
      ASSERT_TRUE(fd) << c.path << ": " << fd.error().Text();
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(::fcntl(fd->Get(), F_GETFL) & O_NONBLOCK, 0);
    } else {
      ASSERT_FALSE(fd) << c.path;
      EXPECT_EQ(fd.error().Text(), c.error);
    }
  }
}

TEST_F(OwnTest, CopyFileCopiesAllAndStopsWhenCancelled) {
  const std::string source = dir_ + "/in";
  std::string content(3 << 20, 'x');
  content += "end";
  std::ofstream(source) << content;
  auto in = OpenRegularFile(source);
  auto out = CreateOwnFile(dir_ + "/out");
  ASSERT_TRUE(in && out);
  uint64_t counted = 0;
  ASSERT_TRUE(CopyFile(base::Context::Background(), in->Get(), source, out->Get(), dir_ + "/out",
                       [&](uint64_t n) { counted += n; }));
  EXPECT_EQ(counted, content.size());
  EXPECT_EQ(ReadFile(dir_ + "/out").value(), content);

  // A pipe as the target: copy_file_range refuses it, the buffer copies.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  Fd r(p[0]);
  Fd w(p[1]);
  auto small = OpenRegularFile(dir_ + "/out");
  std::ofstream(dir_ + "/small") << "small";
  auto s = OpenRegularFile(dir_ + "/small");
  ASSERT_TRUE(s);
  ASSERT_TRUE(CopyFile(base::Context::Background(), s->Get(), "small", w.Get(), "pipe"));
  char buf[8] = {};
  EXPECT_EQ(::read(r.Get(), buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "small");

  const base::Context cancelled = base::Context::WithCancel(base::Context::Background());
  cancelled.Cancel();
  auto stopped = CopyFile(cancelled, small->Get(), "out", w.Get(), "pipe");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Text(), "context canceled");
}

TEST_F(OwnTest, NewFileIsRemovedUnlessRenamedOrKept) {
  const std::string target = dir_ + "/final";
  std::string name;
  {
    NewFile f;
    ASSERT_TRUE(f.Create(target + ".XXXXXX", target, 0640));
    name = f.Name();
    EXPECT_EQ(ModeOf(name), 0640u);
    ASSERT_TRUE(WriteAll(f.Get(), "data", name));
  }
  EXPECT_FALSE(stdfs::exists(name));
  {
    NewFile f;
    ASSERT_TRUE(f.Create(target + ".XXXXXX", target));
    ASSERT_TRUE(WriteAll(f.Get(), "data", f.Name()));
    ASSERT_TRUE(f.Sync(target) && f.Close(target));
    stdfs::create_directory(dir_ + "/dir");
    EXPECT_EQ(f.Rename(dir_ + "/dir"), EISDIR);  // stays under its name
    EXPECT_FALSE(f.Name().empty());
    EXPECT_EQ(f.Rename(target), 0);
    EXPECT_TRUE(f.Name().empty());
  }
  EXPECT_EQ(ReadFile(target).value(), "data");
  {
    NewFile f;
    ASSERT_TRUE(f.Create(dir_ + "/kept.XXXXXX", "kept"));
    name = f.Keep();
  }
  EXPECT_TRUE(stdfs::exists(name));
  NewFile f;
  auto refused = f.Create(dir_ + "/none/x.XXXXXX", "shown");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "open shown: no such file or directory");
}

}  // namespace
}  // namespace base::fs
