/*
 * Drives copyFiles, createArchiveFile, WriteArchive and WorkingDirName against real files, links,
 * pipes and devices. The fixture makes a scratch directory the current directory, so the relative
 * paths given to the functions land there. Finished archives are read back by gzip, tar and
 * Python's tarfile, and compared with what the test wrote and with the file system's own metadata.
 * The failure tests compare exact error texts, then check that nothing was left behind or written
 * through a link. The current directory and TZ belong to the whole process, so these tests cannot
 * run in parallel threads.
 */
#include "tools/cmd/kestrap/archive.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tools/archive/gzip.h"

namespace tools::cmd::kestrap {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const base::Context kCtx = base::Context::Background();

// Runs a shell command; its standard output and exit status.
std::pair<std::string, int> Shell(const std::string& cmd) {
  // Only standard output is captured. It is read to its end before pclose, so a command with much
  // output cannot block on a full pipe.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // pclose waits for the shell and returns a wait status, not the exit code: on Linux exit code 1
  // arrives as 256, which WEXITSTATUS turns back into 1.
  const int status = pclose(p);
  return {out, WEXITSTATUS(status)};
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link is judged itself and not its target. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The process id in the directory name keeps test processes running at the same time apart. Tests
// of one process share the name, so SetUp clears it before use.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kestrap-archive-" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Saved before the switch, because TearDown has to leave the scratch directory before deleting
    // it.
    old_cwd_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  // Creates missing parent folders and replaces existing content. The temporary stream is closed
  // at the end of the statement, so the bytes are in the file when Write returns.
  void Write(const std::string& path, const std::string& content) {
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // Sorted because directory_iterator gives entries in no particular order. Only direct children
  // are listed, links and folders included.
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> got;
    for (const auto& e : fs::directory_iterator(dir)) got.push_back(e.path().filename());
    std::sort(got.begin(), got.end());
    return got;
  }

  std::string root_;
  fs::path old_cwd_;
};

TEST_F(ArchiveTest, CopiesTheLogAndItsRotations) {
  const std::string logs = root_ + "/containers/ab";
  Write(logs + "/ab-json.log", "current\n");
  Write(logs + "/ab-json.log.1", "older\n");
  Write(logs + "/ab-json.log.2.gz", "oldest");
  // This file and the two folders below must be left out of the copy. ab-json.log.d begins with
  // the log's name, so matching on the name alone would let it in.
  Write(logs + "/config.v2.json", "{}");
  fs::create_directories(logs + "/checkpoints");
  fs::create_directories(logs + "/ab-json.log.d");
  // A mode other than the usual 0644 shows that the copy takes over the source's bits instead of
  // leaving them to the umask.
  chmod((logs + "/ab-json.log.1").c_str(), 0640);
  ASSERT_TRUE(copyFiles(kCtx, logs + "/ab-json.log", "work/a/ab"));
  EXPECT_THAT(Names("work/a/ab"), ElementsAre("ab-json.log", "ab-json.log.1", "ab-json.log.2.gz"));
  EXPECT_EQ(Slurp("work/a/ab/ab-json.log.1"), "older\n");
  // The folders are the owner's only; the copies keep the logs' own bits.
  EXPECT_EQ(ModeOf("work"), 0700u);
  EXPECT_EQ(ModeOf("work/a/ab"), 0700u);
  EXPECT_EQ(ModeOf("work/a/ab/ab-json.log.1"), 0640u);
  EXPECT_EQ(ModeOf("work/a/ab/ab-json.log"), ModeOf(logs + "/ab-json.log"));

  // A second run in the same second overwrites its own files.
  Write(logs + "/ab-json.log.1", "old\n");
  ASSERT_TRUE(copyFiles(kCtx, logs + "/ab-json.log", "work/a/ab"));
  // The new content is shorter than the old. Overwriting "older\n" without truncating it would
  // leave "old\nr\n".
  EXPECT_EQ(Slurp("work/a/ab/ab-json.log.1"), "old\n");

  // Without a log file the folder stays empty: the current directory's
  // files are nobody's logs.
  Write("loose.txt", "x");
  ASSERT_TRUE(copyFiles(kCtx, "", "work/none"));
  EXPECT_TRUE(fs::is_directory("work/none"));
  EXPECT_TRUE(fs::is_empty("work/none"));
}

// The first four cases have a source that is missing or not a regular file. The last two have a
// valid log but a link in the destination, either as the file itself or as a parent folder.
TEST_F(ArchiveTest, CopyRefusesWhatIsNotItsOwn) {
  fs::create_directories(root_ + "/logs/target");
  Write(root_ + "/outside", "precious");
  // Opening a pipe for reading normally blocks until a writer appears, and this one has none, so
  // the check must not depend on such an open.
  mkfifo((root_ + "/logs/f-json.log").c_str(), 0600);
  fs::create_directory_symlink(root_ + "/logs/target", root_ + "/logs/c-json.log");
  // /dev/zero has no end, so copying it would never finish. The expected text names the device's
  // type, which shows that a link at the log's path is judged by its target.
  fs::create_symlink("/dev/zero", root_ + "/logs/z-json.log");
  Write(root_ + "/logs/w-json.log", "log");
  fs::create_directories("planted/w");
  // A copy that followed this link would overwrite the file outside, whose content is checked
  // after the loop.
  fs::create_symlink(root_ + "/outside", "planted/w/w-json.log");
  fs::create_symlink(root_ + "/logs", "linked");

  struct Case {
    std::string log, destination, error;
  } cases[] = {
      {root_ + "/gone/x-json.log", "work/x", "open " + root_ + "/gone: no such file or directory"},
      {root_ + "/logs/c-json.log", "work/c", "open " + root_ + "/logs/c-json.log: not a regular file (directory)"},
      {root_ + "/logs/z-json.log", "work/z",
       "open " + root_ + "/logs/z-json.log: not a regular file (character device)"},
      {root_ + "/logs/f-json.log", "work/f", "open " + root_ + "/logs/f-json.log: not a regular file (named pipe)"},
      {root_ + "/logs/w-json.log", "planted/w", "refusing planted/w/w-json.log: a symbolic link"},
      {root_ + "/logs/w-json.log", "linked/w", "refusing linked: a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log + " -> " + c.destination);
    auto got = copyFiles(kCtx, c.log, c.destination);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.error);
  }
  EXPECT_EQ(Slurp(root_ + "/outside"), "precious");
  // linked points to logs, so a copy through it would have created this folder.
  EXPECT_FALSE(fs::exists(root_ + "/logs/w"));

  // Only root can give a folder to another user, and root is not stopped by permission bits. Each
  // branch therefore tests the refusal that its user can bring about.
  if (geteuid() == 0) {
    fs::create_directories("foreign");
    ASSERT_EQ(chown("foreign", 65534, 65534), 0);
    auto foreign = copyFiles(kCtx, root_ + "/logs/w-json.log", "foreign/w");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().Text(), "refusing foreign: owned by uid 65534");
  } else {
    Write(root_ + "/logs2/d-json.log", "secret");
    fs::permissions(root_ + "/logs2/d-json.log", fs::perms::none);
    auto denied = copyFiles(kCtx, root_ + "/logs2/d-json.log", "work/d");
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().Text(), "open " + root_ + "/logs2/d-json.log: permission denied");
  }

  const base::Context cancelled = base::Context::WithCancel(kCtx);
  cancelled.Cancel();
  // The log is readable and the destination is free, so cancellation is the only reason left for
  // this call to fail.
  auto stopped = copyFiles(cancelled, root_ + "/logs/w-json.log", "work/w");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Text(), "context canceled");
}

// What Python's tarfile reads: one line per entry, and the check that the
// file is gzip members up to its last byte.
const char kPythonReader[] = R"(
import hashlib, io, sys, tarfile, zlib
data = open(sys.argv[1], "rb").read()
plain, members = b"", 0
while data:
    d = zlib.decompressobj(31)
    plain += d.decompress(data)
    if not d.eof:
        sys.exit("truncated gzip member")
    data, members = d.unused_data, members + 1
with tarfile.open(sys.argv[1], "r:gz") as t:
    for m in t:
        body = t.extractfile(m).read() if m.isfile() else b""
        print(m.name, "dir" if m.isdir() else "file" if m.isfile() else "other", oct(m.mode), m.size, m.mtime,
              m.uid, m.gid, m.uname, m.gname, hashlib.sha256(body).hexdigest()[:16])
print("members", members > 0, "tar", len(plain) % 512 == 0)
)";

TEST_F(ArchiveTest, ArchiveReadsBackEverywhere) {
  const std::string dir = "kes-trap-20250102030405";
  // A fixed seed gives the same bytes on every run.
  std::mt19937 rnd(3);
  std::string varied;
  // At least three gzip blocks and 777 bytes, so the content cannot fit in fewer than four blocks.
  // Repetitive log lines alternate with occasional runs of 2000 random bytes, which hardly
  // compress.
  while (varied.size() < 3 * archive::kGzipBlockSize + 777) {
    varied += "{\"log\":\"request " + std::to_string(rnd()) + "\\n\",\"stream\":\"stderr\"}\n";
    if (rnd() % 40 == 0) {
      for (int i = 0; i < 2000; ++i) varied += static_cast<char>(rnd());
    }
  }
  // At 124 bytes the base name alone exceeds the 100-byte name field of a tar header. Splitting
  // the path at a slash cannot make it fit, so the writer needs a tar extension.
  const std::string long_name = std::string(120, 'n') + ".log";
  const std::string accented = "journal-\xc3\xa9t\xc3\xa9.log";
  // The sizes sit on boundaries: an empty file, 512 bytes that fill one tar block without padding,
  // and exactly one gzip block. The expectations below refer to these entries by index.
  const std::vector<std::pair<std::string, std::string>> files = {
      {dir + "/api/a-json.log", varied},           {dir + "/api/a-json.log.1", ""},
      {dir + "/api/" + long_name, "long"},         {dir + "/api/" + accented, "accents"},
      {dir + "/web/block", std::string(512, 'b')}, {dir + "/web/gzip-block", std::string(archive::kGzipBlockSize, 'g')},
  };
  for (const auto& [path, content] : files) Write(path, content);
  chmod((dir + "/api/a-json.log.1").c_str(), 0440);
  chmod((dir + "/web/block").c_str(), 0600);
  for (const char* d : {"", "/api", "/web"}) chmod((dir + d).c_str(), 0700);
  // Whole seconds, and a fraction that is dropped.
  struct timespec t1[2] = {{1700000000, 0}, {1700000000, 0}};
  // Rounding 1700000000.6 would give 1700000001. The tar listing shows only minutes and would hide
  // that, but the Python comparison checks the seconds.
  struct timespec t2[2] = {{1700000000, 600000000}, {1700000000, 600000000}};
  utimensat(AT_FDCWD, (dir + "/api/a-json.log").c_str(), t1, 0);
  utimensat(AT_FDCWD, (dir + "/api/a-json.log.1").c_str(), t1, 0);
  utimensat(AT_FDCWD, (dir + "/web/block").c_str(), t2, 0);
  // Folder times are set after the files are written, because creating an entry updates its
  // folder's modification time.
  for (const char* d : {"/api", "/web", ""}) utimensat(AT_FDCWD, (dir + d).c_str(), t1, 0);
  ASSERT_TRUE(createArchiveFile(kCtx, dir));
  const std::string file = dir + ".tar.gz";
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_THAT(Names("."), ElementsAre(dir, file));  // no temporary file left

  EXPECT_EQ(Shell("gzip -t " + file).second, 0);
  auto [list, status] = Shell("tar -tzf " + file);
  ASSERT_EQ(status, 0);
  // The order is part of the expectation: a folder comes before its contents, and siblings are
  // sorted by name.
  EXPECT_EQ(list, dir + "\n" + dir + "/api\n" + dir + "/api/a-json.log\n" + dir + "/api/a-json.log.1\n" + dir +
                      "/api/" + accented + "\n" + dir + "/api/" + long_name + "\n" + dir + "/web\n" + dir +
                      "/web/block\n" + dir + "/web/gzip-block\n");
  // TZ fixes the zone of the printed times. tar lists members in archive order, not argument
  // order, so api/a-json.log.1 comes out first although it is named second.
  auto [verbose, vstatus] = Shell("TZ=UTC tar -tvzf " + file + " " + dir + "/web/block " + dir + "/api/a-json.log.1");
  ASSERT_EQ(vstatus, 0);
  const std::string user = getpwuid(getuid())->pw_name, group = getgrgid(getgid())->gr_name;
  std::string squeezed;  // columns one space apart
  for (char c : verbose) {
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  }
  EXPECT_EQ(squeezed, "-r--r----- " + user + "/" + group + " 0 2023-11-14 22:13 " + dir + "/api/a-json.log.1\n" +
                          "-rw------- " + user + "/" + group + " 512 2023-11-14 22:13 " + dir + "/web/block\n");

  // Python's reader, entry by entry, against the file system.
  std::ofstream("reader.py") << kPythonReader;
  // Splits the file into gzip members itself and exits with an error on an incomplete one, then
  // prints what tarfile finds in each entry.
  auto [py, py_status] = Shell("python3 reader.py " + file);
  ASSERT_EQ(py_status, 0) << py;
  std::string want;
  // Builds a line in the same form as the reader's print. Mode, time and owner come from lstat, so
  // the archive is compared with the file system; a mode of 0440 becomes "0o440", as Python's oct
  // writes it.
  auto line = [&](const std::string& name, bool is_dir, const std::string& content) {
    struct stat st {};
    lstat(name.c_str(), &st);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    // Sixteen hex digits for the first 8 digest bytes, plus the terminator. Each snprintf writes
    // two digits and a NUL that the next one overwrites; the last NUL lands at index 16.
    char sha[17];
    for (int i = 0; i < 8; ++i) snprintf(sha + 2 * i, 3, "%02x", digest[i]);
    std::ostringstream o;
    o << name << (is_dir ? " dir " : " file ") << "0o" << std::oct << (st.st_mode & 07777) << std::dec << " "
      << (is_dir ? 0 : content.size()) << " " << st.st_mtim.tv_sec << " " << st.st_uid << " " << st.st_gid << " "
      << user << " " << group << " " << sha << "\n";
    want += o.str();
  };
  line(dir, true, "");
  line(dir + "/api", true, "");
  line(files[0].first, false, files[0].second);
  line(files[1].first, false, files[1].second);
  // Index 3 comes before index 2 because "journal-" sorts before "nnn".
  line(files[3].first, false, files[3].second);
  line(files[2].first, false, files[2].second);
  line(dir + "/web", true, "");
  line(files[4].first, false, files[4].second);
  line(files[5].first, false, files[5].second);
  // The last line says that at least one complete gzip member was found, with no stray bytes after
  // it, and that the unpacked length is a multiple of 512.
  EXPECT_EQ(py, want + "members True tar True\n");

  fs::create_directories("out");
  ASSERT_EQ(Shell("tar -xzf " + file + " -C out").second, 0);
  // EXPECT_TRUE on the comparison keeps megabytes of content out of a failure message.
  for (const auto& [path, content] : files) EXPECT_TRUE(Slurp("out/" + path) == content) << path;

  // A second archive in the same second replaces the first.
  Write(dir + "/web/block", "x");
  ASSERT_TRUE(createArchiveFile(kCtx, dir));
  // The file went from 512 bytes to 1, so a size column of 1 can only come from the second
  // archive.
  EXPECT_THAT(Shell("tar -tvzf " + file + " " + dir + "/web/block").first, HasSubstr(" 1 "));
}

TEST_F(ArchiveTest, FailuresLeaveNoArchive) {
  // A missing working directory.
  auto missing = createArchiveFile(kCtx, "kes-trap-20250102030406");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "lstat kes-trap-20250102030406: no such file or directory");
  // The current directory is the scratch directory, so this also rules out a leftover temporary
  // file.
  EXPECT_TRUE(fs::is_empty("."));

  // A link or a foreign entry where the archive or its contents go.
  Write("outside", "precious");
  Write("kes-trap-1/a/x.log", "x");
  fs::create_symlink("outside", "kes-trap-1.tar.gz");
  Write("kes-trap-2/a/x.log", "x");
  // The target is resolved from kes-trap-2/a, so it leads to the file outside in the scratch
  // directory.
  fs::create_symlink("../../outside", "kes-trap-2/a/y.log");
  Write("kes-trap-3/a/x.log", "x");
  mkfifo("kes-trap-3/a/p", 0600);
  struct Case {
    std::string dir, error;
  } cases[] = {
      {"kes-trap-1", "refusing kes-trap-1.tar.gz: a symbolic link"},
      {"kes-trap-2", "refusing kes-trap-2/a/y.log: a symbolic link"},
      {"kes-trap-3", "refusing kes-trap-3/a/p: a named pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    auto got = createArchiveFile(kCtx, c.dir);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.error);
    // exists follows links and is true for the planted kes-trap-1.tar.gz, whose target exists.
    // That link may stay; an archive file may not.
    EXPECT_FALSE(fs::exists(c.dir + ".tar.gz") && !fs::is_symlink(c.dir + ".tar.gz"));
  }
  EXPECT_EQ(Slurp("outside"), "precious");
  EXPECT_THAT(Names("."), ElementsAre("kes-trap-1", "kes-trap-1.tar.gz", "kes-trap-2", "kes-trap-3", "outside"));

  // A cancelled run.
  const base::Context cancelled = base::Context::WithCancel(kCtx);
  cancelled.Cancel();
  // kes-trap-2 still holds the link that was refused above, so the expected text also shows that
  // cancellation is noticed before that entry is refused.
  auto stopped = createArchiveFile(cancelled, "kes-trap-2");
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Text(), "context canceled");
  EXPECT_FALSE(fs::exists("kes-trap-2.tar.gz"));

  // A full disk: the last writes, made when the streams are closed, fail too.
  Write("small/a/x.log", "tiny");
  // /dev/full can be opened like a file, but every write to it fails with "no space left on
  // device".
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // WriteArchive writes to a descriptor that the caller opened and closes. The last argument is
  // the name its error text carries.
  auto tiny = WriteArchive(kCtx, "small", full, "small.tar.gz");
  close(full);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error().Text(), "write small.tar.gz: no space left on device");

  // 4 << 20 is 4,194,304 bytes, so the same error must also come through with far more input.
  Write("big/a/x.log", std::string(4 << 20, 'x'));
  const int full2 = open("/dev/full", O_WRONLY);
  auto big = WriteArchive(kCtx, "big", full2, "big.tar.gz");
  close(full2);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), "write big.tar.gz: no space left on device");

  if (geteuid() != 0) {
    fs::create_directories("ro");
    // Without write permission no entry can be created in ro. It stays empty, so TearDown can
    // still remove it.
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    auto denied = createArchiveFile(kCtx, "ro/kes-trap-1");
    ASSERT_FALSE(denied);
    // ro/kes-trap-1 does not exist either, so this text also pins the order: opening the output
    // fails before the missing folder is noticed. It gives the archive's final name, not the
    // temporary one.
    EXPECT_EQ(denied.error().Text(), "open ro/kes-trap-1.tar.gz: permission denied");
  }
}

TEST(WorkingDirName, FourteenDigitsOfLocalTime) {
  // The name is in local time, so the zone is fixed first; tzset makes the change take effect. In
  // UTC, 1735787045 is 2025-01-02 03:04:05, and one-digit fields are padded with a zero.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(WorkingDirName(1735787045), "kes-trap-20250102030405");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace tools::cmd::kestrap
