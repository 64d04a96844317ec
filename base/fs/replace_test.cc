/*
 * Drives ReplacingFile against real files, links, FIFOs and pipes in temporary directories and
 * checks what ends up on disk. The usual path is Open, Write, Commit; leaving out the Commit shows
 * the removal done by the destructor. Counting directory entries tells whether a temporary file
 * stayed behind, and refused paths are checked by their error text. The planted-link tests change
 * owners, so they are skipped unless the effective user is root.
 */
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

// A file that cannot be opened reads as an empty string, so the tests compare against non-empty
// content.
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
  // The mask drops the file-type bits. The mode is the one given to Open: fchmod sets it whatever
  // the umask, and the replaced file's own bits are not carried over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry means the temporary file became out.csv; a leftover would make it two.
  EXPECT_EQ(Entries(dir_), 1u);
}

TEST_F(ReplacingFileTest, DiscardLeavesThePathAsItWas) {
  const std::string path = dir_ + "/out.csv";
  std::ofstream(path) << "old";
  {
    // The inner block ends the object's life without a Commit, so its destructor has unlinked the
    // temporary file before the checks below run.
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
  // The link text is relative, so FollowLinks has to join it to the link's directory, not to the
  // working directory.
  stdfs::create_symlink("real", link);
  ReplacingFile f;
  ASSERT_TRUE(f.Open(link, 0600));
  ASSERT_TRUE(f.Write("new"));
  ASSERT_TRUE(f.Commit());
  // Renaming over the path as given would turn the link into a regular file.
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(Slurp(file), "new");
}

// Links planted in a world-writable sticky directory, as a shared /tmp
// holds them. Changing owners needs root (the test tree runs as root).
class PlantedLinkTest : public ReplacingFileTest {
 protected:
  // The expected error texts spell this uid out as 65534, so a change here must be made there too.
  // It has to differ from root's 0.
  static constexpr uid_t kOther = 65534;

  void SetUp() override {
    ReplacingFileTest::SetUp();
    // MayFollow compares owners with the effective uid, so that is the one tested. A skip in SetUp
    // also keeps the test body from running.
    if (geteuid() != 0) GTEST_SKIP() << "changing a link's owner needs root";
    sticky_ = dir_ + "/sticky";
    ASSERT_EQ(mkdir(sticky_.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask and chmod's is not, so the world-writable and sticky bits
    // are set in a second step.
    ASSERT_EQ(chmod(sticky_.c_str(), 01777), 0);
    // Kept outside the sticky directory, so that Entries(sticky_) counts only what is planted or
    // left there.
    victim_ = dir_ + "/victim";
    std::ofstream(victim_) << "precious";
  }

  // A link at `at` to `to`, owned by `uid`.
  static void Plant(const std::string& to, const std::string& at, uid_t uid) {
    stdfs::create_symlink(to, at);
    // lchown changes the link itself; chown would follow it and change the owner of the target,
    // /dev/null included. A failed assertion here ends only Plant, not the test calling it.
    ASSERT_EQ(lchown(at.c_str(), uid, uid), 0);
  }

  // Gives the first failure of the three steps. The object goes on return, so a temporary file
  // abandoned by a failed Write is removed before the caller looks.
  static base::Result<void> Replace(const std::string& path) {
    ReplacingFile f;
    if (auto ok = f.Open(path, 0600); !ok) return ok;
    if (auto ok = f.Write("new"); !ok) return ok;
    return f.Commit();
  }

  std::string sticky_;
  std::string victim_;
};

TEST_F(PlantedLinkTest, ALinkOfAnotherUserInAStickyDirectoryIsNotFollowed) {
  const std::string link = sticky_ + "/passwords.csv";
  Plant(victim_, link, kOther);
  auto r = Replace(link);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "open " + link +
                                  ": refusing to follow a symbolic link owned by uid 65534 in the world-writable "
                                  "sticky directory " +
                                  sticky_);
  EXPECT_EQ(Slurp(victim_), "precious");
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(Entries(sticky_), 1u);  // no temporary file left

  // Nor later in a chain of links, nor when the link dangles, nor to a
  // device written in place.
  const std::string first = dir_ + "/first";
  const std::string second = sticky_ + "/second";
  Plant(victim_, second, kOther);
  // The first link is root's own and passes; the second is refused on the next hop. The message
  // therefore starts with the path as given and names the later link.
  stdfs::create_symlink(second, first);
  auto chained = Replace(first);
  ASSERT_FALSE(chained);
  EXPECT_EQ(chained.error().Text(), "open " + first + ": refusing to follow the symbolic link " + second +
                                        " owned by uid 65534 in the world-writable sticky directory " + sticky_);
  EXPECT_EQ(Slurp(victim_), "precious");
  // The links are checked before anything is created, so a refused dangling link must not bring
  // its target into being.
  Plant(dir_ + "/created", sticky_ + "/dangling", kOther);
  EXPECT_FALSE(Replace(sticky_ + "/dangling"));
  EXPECT_FALSE(stdfs::exists(dir_ + "/created"));
  // Without the refusal in FollowLinks this would take the in-place branch of Open and succeed.
  Plant("/dev/null", sticky_ + "/null", kOther);
  EXPECT_FALSE(Replace(sticky_ + "/null"));
}

TEST_F(PlantedLinkTest, TheLinksTheKernelRuleAllowsAreFollowed) {
  struct Case {
    std::string name;
    bool sticky_dir;
    uid_t link_owner, dir_owner;
  };
  // Each row passes MayFollow by a different test: the link's owner is the process, the directory
  // lacks the sticky bit, or link and directory share an owner.
  const Case cases[] = {
      {"own link in a sticky directory", true, 0, 0},
      {"link of another user in a directory that is not sticky", false, kOther, 0},
      {"link of the sticky directory's owner", true, kOther, kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempDir tmp("fs-link");
    const std::string dir = tmp.Path().string() + "/d";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.sticky_dir ? 01777 : 0777), 0);
    const std::string file = tmp.Path().string() + "/file";
    std::ofstream(file) << "old";
    Plant(file, dir + "/link", c.link_owner);
    ASSERT_TRUE(Replace(dir + "/link"));
    EXPECT_EQ(Slurp(file), "new");
    EXPECT_TRUE(stdfs::is_symlink(dir + "/link"));
  }
}

TEST_F(ReplacingFileTest, RefusesADirectoryAndALinkLoop) {
  ReplacingFile f;
  auto dir = f.Open(dir_, 0600);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "open " + dir_ + ": is a directory");
  // The link names itself, so each hop arrives at the same path until the hop limit turns into
  // ELOOP. It is the process's own link, so MayFollow does not stop it first.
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
  // A blocking open for writing would wait here for a reader and hang the test; O_NONBLOCK makes
  // it fail with ENXIO.
  auto r = f.Open(fifo, 0600);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "open " + fifo + ": no such device or address");
}

// /dev/stdout and the like: links of /proc that lead to an open pipe, not
// to a path, are written in place, also behind a link of the user's own.
TEST_F(ReplacingFileTest, APipeBehindALinkOfProcIsWrittenInPlace) {
  int raw[2];
  ASSERT_EQ(pipe(raw), 0);
  Fd r(raw[0]);
  Fd w(raw[1]);
  // This entry reads as a link whose text, such as "pipe:[123]", is no path. FollowLinks ends on a
  // name that does not exist, and Open falls back to the last link. The descriptor must stay open
  // for the entry to exist.
  const std::string proc = "/proc/self/fd/" + std::to_string(w.Get());
  stdfs::create_symlink(proc, dir_ + "/out");
  for (const std::string& path : {proc, dir_ + "/out"}) {
    ReplacingFile f;
    ASSERT_TRUE(f.Open(path, 0600)) << path;
    ASSERT_TRUE(f.Write("piped"));
    ASSERT_TRUE(f.Commit());
    char buf[8] = {};
    // Asks for exactly the five bytes written: the write end is still open, so a read on an empty
    // pipe would block.
    EXPECT_EQ(read(r.Get(), buf, 5), 5);
    EXPECT_STREQ(buf, "piped");
  }
  // The one entry is the link "out"; writing in place makes no temporary file.
  EXPECT_EQ(Entries(dir_), 1u);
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
  // rfind from position 0 tests for a prefix, which leaves the errno text open.
  EXPECT_EQ(r.error().Text().rfind("rename " + f.Kept() + " " + path + ": ", 0), 0u) << r.error().Text();
  EXPECT_EQ(Slurp(f.Kept()), "data");
}

}  // namespace
}  // namespace base::fs
