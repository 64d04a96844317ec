// The csv command against the sandbox: upload, row-by-row results, the
// password download and how each of them fails.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/cli_fixture.h"

namespace tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Gives each test a private directory under /tmp, used for the input files, for the downloads and,
// through CliInDir, as the working directory. Several tests count the entries in it to prove that
// no temporary file stays behind, so helpers must not leave extra files there.
class CliCsvTest : public CliTest {
 protected:
  void SetUp() override {
    // The base class goes first because the call at the end of this method needs its sandbox_.
    CliTest::SetUp();
    // mkdtemp writes the generated name over the X's, so this has to be a modifiable array and not
    // a pointer to a string literal.
    char tmpl[] = "/tmp/morva-csv-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Rows every 20 ms: a batch of a few rows is done within the first
    // one-second poll of the client.
    sandbox_->Call("POST", "/_sandbox/csv", R"({"rowIntervalMs": 20})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary that ends with this statement, so the content is flushed and the
    // file closed before the path is handed to another process. An existing file is truncated
    // first.
    std::ofstream(path) << content;
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a missing download shows up as a
    // failed content check, not as an exception.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Uploads users.csv with three rows; the batch id.
  std::string Upload(const std::string& operation = "add") {
    std::string path = WriteFile("users.csv",
                                 "dn,cn\n"
                                 "\"uid=alice,ou=people,dc=example,dc=org\",alice\n"
                                 "\"uid=bob,ou=people,dc=example,dc=org\",bob\n"
                                 "\"uid=carol,ou=people,dc=example,dc=org\",carol\n");
    auto r = Cli({"csv", "-type", "user", "-operation", operation, "-file", path});
    // EXPECT and not ASSERT, since an ASSERT cannot return from a function with a result. After a
    // failed upload the parse below therefore still runs.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out)["csvID"].get<std::string>();
  }

  // Runs morva-cli in the test's directory.
  support::RunResult CliInDir(const std::vector<std::string>& args) {
    // exec replaces the shell, so the exit code is that of the client. Directory, program and
    // arguments are each put in single quotes, which means that none of them may contain a single
    // quote.
    std::string line = "cd '" + dir_ + "' && exec '" + support::BinPath("morva-cli") + "'";
    for (const auto& a : args) line += " '" + a + "'";
    return support::Run("sh", {"-c", line}, env_);
  }

  std::string dir_;
};

TEST_F(CliCsvTest, UploadStreamsTheFileAsAForm) {
  std::string id = Upload();
  EXPECT_EQ(id.size(), 24u);
  auto reqs = RequestsTo("/p/ldap/management/csv/upload");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["method"], "POST");
  // A chunked body has no length announced in advance, the sign that the form is streamed and not
  // built in memory first.
  EXPECT_TRUE(reqs[0]["chunked"].get<bool>());
  EXPECT_THAT(reqs[0]["headers"]["Content-Type"].get<std::string>(),
              ::testing::StartsWith("multipart/form-data; boundary="));
  std::vector<std::string> names;
  for (auto& p : reqs[0]["multipart"]) names.push_back(p["name"]);
  // The order counts too: type and operation come before the file.
  EXPECT_EQ(names, (std::vector<std::string>{"type", "operation", "file"}));
  EXPECT_EQ(reqs[0]["multipart"][2]["filename"], "users.csv");
  // The file written by Upload has 6 + 46 + 42 + 46 = 140 bytes, so the limit is a floor and not
  // the exact size.
  EXPECT_GE(reqs[0]["multipart"][2]["size"], 126);
}

TEST_F(CliCsvTest, MainFlowUploadFollowDownload) {
  std::string id = Upload();
  // This call follows the batch to its end and leaves only the final record on stdout. The
  // progress of the rows goes to stderr, which is why the repeated call below can print the same
  // stdout and yet show no progress.
  auto shown = Cli({"csv", "-method", "get", "-csvid", id});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  Json final = Json::parse(shown.out);
  EXPECT_EQ(final["type"], "CSVResult");
  EXPECT_EQ(final["detail"]["csvID"], id);
  EXPECT_THAT(shown.out, ::testing::EndsWith("}\n\n"));

  // Asked again, the finished batch shows only its final record.
  auto again = Cli({"csv", "-method", "get", "-csvid", id});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, shown.out);
  EXPECT_THAT(again.err, Not(HasSubstr("progress")));

  // Run inside the directory because, without -output, the file name is built from the batch id
  // and is relative to the working directory. The log line shows that relative path, while the
  // test reads the file by its full one.
  auto got = CliInDir({"csv", "-method", "get", "-passwords", "-csvid", id});
  ASSERT_EQ(got.exit_code, 0) << got.err;
  const std::string file = dir_ + "/passwords_" + id + ".csv";
  EXPECT_THAT(got.err, HasSubstr("msg=\"downloaded the generated passwords\" path=passwords_" + id + ".csv"));
  std::string content = ReadFile(file);
  EXPECT_THAT(content, ::testing::StartsWith("dn,password\n\"uid=alice,ou=people,dc=example,dc=org\","));
  // One header line and three rows make four newlines, so the last row is terminated as well.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The request asked for the batch in the default format.
  auto dl = RequestsTo("/p/ldap/management/csv/upload/passwords");
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(Json::parse(dl[0]["body"].get<std::string>()), Json({{"csvID", id}, {"format", "csv"}}));

  // The server deleted them: a second download fails and the file stays.
  auto second = CliInDir({"csv", "-method", "get", "-passwords", "-csvid", id});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.err, HasSubstr("msg=\"failed to download the generated passwords\" err=\"failed to download "
                                    "the generated passwords: got 404 error: generated passwords not found\""));
  EXPECT_EQ(ReadFile(file), content);
  // Two entries mean that the failed second download left no temporary file next to the first
  // result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // users.csv and passwords
}

TEST_F(CliCsvTest, ReplacedPasswordsFileIsOwnerOnlyJson) {
  std::string id = Upload();
  const std::string out = dir_ + "/out.json";
  WriteFile("out.json", "old");
  // The old file is opened up to everybody, so that the owner-only mode checked at the end has to
  // come from the download and cannot be inherited from the file it replaces.
  fs::permissions(out, fs::perms::all);
  auto r = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-format", "json", "-output", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json list = Json::parse(ReadFile(out));
  ASSERT_EQ(list.size(), 3u);
  // The list keeps the order of the upload, which puts bob second.
  EXPECT_EQ(list[1]["dn"], "uid=bob,ou=people,dc=example,dc=org");
  EXPECT_EQ(list[1]["password"].get<std::string>().size(), 16u);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CliCsvTest, UnwritableOutputFailsBeforeTheDownload) {
  std::string id = Upload();
  // The parent directory does not exist. The client has to notice this before it sends the
  // request, because the server gives the passwords out once; the empty request list below is the
  // proof, and the second run shows that they are still available.
  const std::string bad = dir_ + "/missing/out.csv";
  auto r = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", bad});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(
      r.err, HasSubstr("err=\"failed to write the generated passwords: open " + bad + ": no such file or directory\""));
  EXPECT_TRUE(RequestsTo("/p/ldap/management/csv/upload/passwords").empty());
  // The passwords are still there for a path that can be written.
  auto ok = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", dir_ + "/ok.csv"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_THAT(ReadFile(dir_ + "/ok.csv"), HasSubstr("uid=carol"));
}

// A file system mounted over a directory for one test, unmounted after it.
class Mount {
 public:
  // A tmpfs of 64 KiB; read-only when asked.
  static std::unique_ptr<Mount> Tmpfs(const std::string& dir, bool read_only) {
    // The mount point has to exist before the mount. On failure the result is null and no Mount
    // object is made, so the destructor cannot unmount something that was not mounted here.
    fs::create_directories(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, "size=64k") != 0) return nullptr;
    return std::unique_ptr<Mount>(new Mount(dir));
  }
  // `source` seen at `target` too (a file over a file).
  static std::unique_ptr<Mount> Bind(const std::string& source, const std::string& target) {
    // Both paths must exist already. While the mount is in place, `target` is a mount point, which
    // is what makes the kernel refuse to rename another file over it.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
    return std::unique_ptr<Mount>(new Mount(target));
  }
  // A detaching unmount takes the file system out of the tree at once even if something still has
  // a file open on it, so the directory can be removed afterwards.
  ~Mount() { ::umount2(dir_.c_str(), MNT_DETACH); }

 private:
  // Private, so that the two factories above are the way to get an object, and only after a
  // successful mount. That is also why they use new: std::make_unique cannot reach this
  // constructor.
  explicit Mount(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

// The one file in `dir` whose name starts with `prefix`; empty when there
// is none or more than one.
std::string OnlyFile(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    // rfind with position 0 tests for a prefix without searching the rest of the name. An empty
    // prefix matches each entry, which the full file system case uses to show that the filler is
    // alone there.
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().string());
  }
  return found.size() == 1 ? found[0] : "";
}

// The generated passwords exist once: before they are asked for, the run
// makes sure they can land; after, no failure drops them.
TEST_F(CliCsvTest, GeneratedPasswordsAreNeverLost) {
  // Mounting and creating device nodes need root. On a developer's machine the test is skipped,
  // but with CI set to "true" it fails, so that the coverage cannot vanish there unnoticed.
  if (geteuid() != 0) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "mounting file systems needs root";
    GTEST_SKIP() << "mounting file systems needs root";
  }
  const std::string keep = dir_ + "/keep";  // the temporary directory of the runs
  fs::create_directories(keep);
  // Held until the test body ends, which is before TearDown runs. The file systems are thus gone
  // when remove_all walks the directory; a read-only one still mounted would stop it.
  std::vector<std::unique_ptr<Mount>> mounts;
  // A tmpfs filled to the last byte.
  auto full_fs = [&](const std::string& name) {
    const std::string dir = dir_ + "/" + name;
    mounts.push_back(Mount::Tmpfs(dir, false));
    EXPECT_NE(mounts.back(), nullptr);
    std::ofstream fill(dir + "/filler");
    const std::string block(4096, 'x');
    // The flush after each block pushes it to the file system, so that running out of space is
    // noticed here and not at close. With 64 KiB available the loop ends after at most 16 blocks
    // of 4096 bytes.
    while (fill.write(block.data(), block.size()) && fill.flush()) {
    }
    return dir;
  };
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  // Checks the first line, the last row and the mode together, so a truncated copy fails as well
  // as one that other users could read.
  auto holds_passwords = [&](const std::string& path) {
    const std::string content = ReadFile(path);
    EXPECT_THAT(content, ::testing::StartsWith("dn,password\n")) << path;
    EXPECT_THAT(content, HasSubstr("uid=carol")) << path;
    EXPECT_EQ(fs::status(path).permissions(), owner_only) << path;
  };
  // Filled by the reader thread and read by the test only after the join, so no lock is needed. A
  // descriptor of -1 means that the FIFO case has not opened its read end.
  std::string fifo_got;
  std::thread fifo_reader;
  int fifo_read = -1;

  // One target for -output and what must come of it. `asked` separates the two stages of failure:
  // false when the target is found unusable before the request, so the server still has the
  // passwords, and true when writing fails afterwards, so they must turn up somewhere else.
  // `check` may be null when the common checks in the loop are enough.
  struct Case {
    std::string what;
    std::function<std::string()> output;  // prepares the target, gives -output
    int status;
    std::string err;  // part of the error line ("" on success)
    bool asked;       // whether the passwords were downloaded
    std::function<void(const std::string& out, const support::RunResult& r)> check;
  };
  // The targets are prepared by lambdas that run inside the loop, one case at a time and in this
  // order. The order matters: the dangling link case puts its file into the "real" directory that
  // the symbolic link case before it created.
  const Case cases[] = {
      {"a directory",
       [&] {
         fs::create_directory(dir_ + "/d");
         return dir_ + "/d";
       },
       1, "err=\"failed to write the generated passwords: open " + dir_ + "/d: is a directory\"\n", false,
       [&](const std::string& out, const support::RunResult&) { EXPECT_TRUE(fs::is_empty(out)); }},
      {"a read-only directory",
       [&] {
         // Root is not held back by permission bits, so a directory without write permission would
         // prove nothing. A read-only file system refuses root as well.
         mounts.push_back(Mount::Tmpfs(dir_ + "/ro", true));
         EXPECT_NE(mounts.back(), nullptr);
         return dir_ + "/ro/p.csv";
       },
       1, "err=\"failed to write the generated passwords: open " + dir_ + "/ro/p.csv: read-only file system\"\n", false,
       nullptr},
      {"a FIFO nobody reads",
       [&] {
         // Opening a FIFO for writing normally waits for a reader. The expected error is the one a
         // non-blocking open gives when there is none, so the run must end at once and not hang.
         EXPECT_EQ(mkfifo((dir_ + "/unread").c_str(), 0600), 0);
         return dir_ + "/unread";
       },
       1, "open " + dir_ + "/unread: no such device or address\"\n", false, nullptr},
      {"a full file system", [&] { return full_fs("full") + "/p.csv"; }, 1,
       "err=\"failed to write the generated passwords: write " + dir_ + "/full/p.csv: no space left on device; " +
           "the passwords are kept in " + keep + "/p.csv.",
       true,
       [&](const std::string& out, const support::RunResult& r) {
         // The filler as the sole file shows that the half-written temporary file was removed from
         // the target's file system before the passwords were saved elsewhere.
         EXPECT_EQ(OnlyFile(dir_ + "/full", ""), dir_ + "/full/filler");  // nothing left behind
         // The copy in the temporary directory is named after the target, followed by a dot and a
         // suffix the test does not know. Its full path must be the last thing in the error, so
         // that the user can find it.
         const std::string kept = OnlyFile(keep, "p.csv.");
         ASSERT_NE(kept, "");
         EXPECT_THAT(r.err, HasSubstr(kept + "\"\n"));
         holds_passwords(kept);
         fs::remove(kept);
       }},
      {"a full file system and temporary directory", [&] { return full_fs("full2") + "/p.csv"; }, 1,
       "no space left on device; the passwords are written to standard output\"\n", true,
       [&](const std::string&, const support::RunResult& r) {
         // After the batch's final record, which the run prints first.
         EXPECT_THAT(r.out, HasSubstr("}\n\ndn,password\n"));
         EXPECT_THAT(r.out, ::testing::EndsWith("\n"));
         EXPECT_THAT(r.out, HasSubstr("uid=carol"));
       }},
      {"a device that refuses the bytes",
       [&] {
         // A character device that can be opened but fails writes for lack of space. The problem
         // therefore shows only after the download, and the device node must not be replaced by a
         // regular file on the way.
         EXPECT_EQ(mknod((dir_ + "/full-dev").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
         return dir_ + "/full-dev";
       },
       1, "write " + dir_ + "/full-dev: no space left on device; the passwords are kept in " + keep + "/full-dev.",
       true,
       [&](const std::string& out, const support::RunResult&) {
         EXPECT_TRUE(fs::is_character_file(out));
         const std::string kept = OnlyFile(keep, "full-dev.");
         ASSERT_NE(kept, "");
         holds_passwords(kept);
       }},
      {"a rename refused",
       [&] {
         const std::string out = WriteFile("busy.csv", "old\n");
         // The bind mount turns the target into a mount point. Writing the temporary file beside
         // it works and only the final rename is refused, with "device or resource busy".
         // WriteFile has to create the target first, since a bind mount needs an existing one.
         mounts.push_back(Mount::Bind(WriteFile("other", "other\n"), out));
         EXPECT_NE(mounts.back(), nullptr);
         return out;
       },
       1, "err=\"failed to write the generated passwords: rename " + dir_ + "/.busy.csv.tmp-", true,
       [&](const std::string& out, const support::RunResult& r) {
         // The temporary file is already complete and on the right file system, so it is kept
         // where it is and named in the error, with no second copy made.
         const std::string kept = OnlyFile(dir_, ".busy.csv.tmp-");
         ASSERT_NE(kept, "");
         EXPECT_THAT(r.err,
                     HasSubstr(" " + out + ": device or resource busy; the passwords are kept in " + kept + "\"\n"));
         holds_passwords(kept);
       }},
      {"a device written in place",
       [&] {
         // Writing a temporary file and renaming it would turn the node into a regular file. That
         // it is still a character device afterwards shows that the client wrote to it directly.
         EXPECT_EQ(mknod((dir_ + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         return dir_ + "/null";
       },
       0, "", true,
       [&](const std::string& out, const support::RunResult&) { EXPECT_TRUE(fs::is_character_file(out)); }},
      {"a FIFO with a reader",
       [&] {
         const std::string out = dir_ + "/fifo";
         EXPECT_EQ(mkfifo(out.c_str(), 0600), 0);
         // The read end is open before the program opens the FIFO (which it
         // does without blocking); the thread reads it once a writer came.
         fifo_read = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_GE(fifo_read, 0);
         fifo_reader = std::thread([&] {
           pollfd p{fifo_read, POLLIN, 0};
           poll(&p, 1, -1);
           // Once poll has returned, blocking mode makes read wait for more data or for the last
           // writer to close. In non-blocking mode a pause of the writer would give an error and
           // end the loop early.
           fcntl(fifo_read, F_SETFL, fcntl(fifo_read, F_GETFL) & ~O_NONBLOCK);
           char buf[4096];
           for (ssize_t n; (n = read(fifo_read, buf, sizeof buf)) > 0;) fifo_got.append(buf, static_cast<size_t>(n));
         });
         return out;
       },
       0, "", true,
       [&](const std::string& out, const support::RunResult&) {
         // A writer of its own, so that the reader never waits for one the
         // program did not open.
         close(open(out.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
         fifo_reader.join();
         EXPECT_THAT(fifo_got, HasSubstr("uid=carol"));
         EXPECT_TRUE(fs::is_fifo(out));
       }},
      {"a symbolic link",
       [&] {
         fs::create_directory(dir_ + "/real");
         std::ofstream(dir_ + "/real/p.csv") << "old\n";
         // The link target is relative, so it is resolved from the directory of the link and not
         // from the working directory of the run.
         fs::create_symlink("real/p.csv", dir_ + "/link.csv");
         return dir_ + "/link.csv";
       },
       0, "", true,
       [&](const std::string& out, const support::RunResult&) {
         // The link itself must survive and the file behind it take the new content. A rename onto
         // the link's own path would replace the link and leave "old" in the real file.
         EXPECT_TRUE(fs::is_symlink(out));
         holds_passwords(dir_ + "/real/p.csv");
       }},
      {"a dangling symbolic link",
       [&] {
         // Needs the "real" directory made by the case before. The target file does not exist yet,
         // so the client has to create it through the link, with the same owner-only mode.
         fs::create_symlink(dir_ + "/real/new.csv", dir_ + "/dangling.csv");
         return dir_ + "/dangling.csv";
       },
       0, "", true,
       [&](const std::string& out, const support::RunResult&) {
         EXPECT_TRUE(fs::is_symlink(out));
         holds_passwords(dir_ + "/real/new.csv");
       }},
      {"an existing file", [&] { return WriteFile("long.csv", std::string(100000, '#')); }, 0, "", true,
       [&](const std::string& out, const support::RunResult&) {
         holds_passwords(out);
         const std::string content = ReadFile(out);
         // The old content is 100000 bytes long, far more than the passwords take. Writing over it
         // without truncating or replacing the file would leave a tail of these characters.
         EXPECT_EQ(content.find('#'), std::string::npos);
         EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A batch gives its passwords out once, so each case needs one of its own.
    const std::string id = Upload();
    // The request log is not cleared between cases, hence the count beforehand and the comparison
    // with it plus one or plus zero.
    const size_t asked_before = RequestsTo("/p/ldap/management/csv/upload/passwords").size();
    // Prepares the target before the client starts and also creates the file system that TMPDIR
    // points to in the case with a full temporary directory.
    const std::string out = c.output();
    support::Env env = env_;
    env["TMPDIR"] = c.what == "a full file system and temporary directory" ? dir_ + "/full2" : keep;
    auto r = support::Run("morva-cli", {"csv", "-method", "get", "-passwords", "-csvid", id, "-output", out}, env);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    if (c.err.empty()) {
      EXPECT_THAT(r.err, HasSubstr("msg=\"downloaded the generated passwords\" path=" + out + "\n"));
    } else {
      EXPECT_THAT(r.err, HasSubstr("msg=\"failed to download the generated passwords\" err="));
      EXPECT_THAT(r.err, HasSubstr(c.err));
    }
    EXPECT_EQ(RequestsTo("/p/ldap/management/csv/upload/passwords").size(), asked_before + (c.asked ? 1 : 0));
    if (c.check) c.check(out, r);
  }
  // Destroying a thread that is still joinable would end the whole test program. The descriptor is
  // closed only after the join, since the thread reads from it.
  if (fifo_reader.joinable()) fifo_reader.join();
  if (fifo_read >= 0) close(fifo_read);
}

TEST_F(CliCsvTest, UploadTakesOnlyARegularFile) {
  // Files that cannot be uploaded as they stand: a directory, a link leading to one, a FIFO whose
  // open could wait forever for a writer, and a device without an end. Each must be refused by the
  // client, by the csv command and by a csv schedule alike, before a request is sent.
  fs::create_directory(dir_ + "/d");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ + "/d", dir_ + "/link");
  struct Case {
    std::string path, err;
  };
  const Case cases[] = {
      {dir_ + "/d", "is a directory"},
      {dir_ + "/link", "is a directory"},
      {dir_ + "/fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto r = Cli({"csv", "-type", "user", "-operation", "add", "-file", c.path});
    EXPECT_EQ(r.exit_code, 1) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_THAT(r.err, HasSubstr("msg=\"failed to upload the csv file\" err=\"failed to upload CSV: failed to open "
                                 "file: open " +
                                 c.path + ": " + c.err + "\"\n"))
        << c.path;
    auto sched = Cli({"schedule", "-name", "csv", "-method", "post", "-id", "s1", "-scheduletype", "onetime", "-type",
                      "user", "-operation", "add", "-file", c.path});
    EXPECT_EQ(sched.exit_code, 1) << c.path;
    EXPECT_THAT(sched.err,
                HasSubstr("failed to create csv schedule: failed to open file: open " + c.path + ": " + c.err))
        << c.path;
  }
  // Checked once after the loop: no request was cleared in between, so this covers each case on
  // both routes.
  EXPECT_TRUE(RequestsTo("/p/ldap/management/csv/upload").empty());
  EXPECT_TRUE(RequestsTo("/p/schedule/csv").empty());
}

TEST_F(CliCsvTest, RefusedDownloadKeepsTheExistingFile) {
  std::string id = Upload();
  const std::string out = WriteFile("keep.csv", "previous passwords\n");
  // The refusal arrives after the target was found writable, so this shows that checking the
  // target does not truncate it. The two entries counted at the end are users.csv and keep.csv.
  sandbox_->SetFaults(Json::array({{{"path", "/p/ldap/management/csv/upload/passwords"},
                                    {"answers", {{{"status", 403}, {"body", {{"message", "forbidden"}}}}}}}}));
  auto r = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", out});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("got 403 error: forbidden"));
  EXPECT_EQ(ReadFile(out), "previous passwords\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A shared directory such as /tmp: whoever runs the download there (root
// here) must not write through a link another user planted under the name
// the passwords go to. The server keeps them for a second try.
TEST_F(CliCsvTest, PasswordsNeverGoThroughALinkPlantedInAStickyDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  std::string id = Upload();
  // World-writable with the sticky bit, the mode of a shared temporary directory. The refusal
  // depends on this mode together with the owner of the link.
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string victim = WriteFile("victim", "precious\n");
  const std::string name = "passwords_" + id + ".csv";
  const std::string link = dir_ + "/" + name;
  fs::create_symlink(victim, link);
  // lchown changes the link itself. Plain chown would follow it and give away the victim file,
  // leaving the link owned by root.
  ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  auto r = CliInDir({"csv", "-method", "get", "-passwords", "-csvid", id});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to write the generated passwords: open " + name +
                               ": refusing to follow a symbolic link owned by uid 65534 in the world-writable "
                               "sticky directory .\""));
  EXPECT_EQ(ReadFile(victim), "precious\n");
  // The refusal has to come before the request. Otherwise the server would have given the
  // passwords away and the second run, through the user's own link, could not get them.
  EXPECT_TRUE(RequestsTo("/p/ldap/management/csv/upload/passwords").empty());

  // The user's own link there is followed, as the kernel's rule allows.
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
  auto own = CliInDir({"csv", "-method", "get", "-passwords", "-csvid", id});
  ASSERT_EQ(own.exit_code, 0) << own.err;
  EXPECT_THAT(ReadFile(victim), HasSubstr("uid=carol"));
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(CliCsvTest, DownloadWithoutWaitingNeverAsks) {
  // With a waiting time of 0 the client reports the batch as unfinished without a single lookup,
  // so the made-up id does not matter.
  auto r = Cli({"csv", "-method", "get", "-passwords", "-csvid", "abc", "-waitSeconds", "0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"the csv batch process has not been completed yet (csvID:abc)\""));
  EXPECT_TRUE(RequestsTo("/p/histories").empty());
}

TEST_F(CliCsvTest, RowsShownOneByOneUntilTheFinalRecord) {
  // Records of a batch as the server writes them; the final one is hidden
  // from the lookups until the third row was read.
  for (int line = 2; line <= 4; ++line) {
    sandbox_->Call("POST", "/p/history",
                   Json({{"type", "LDAPOperation"},
                         {"result", "Succeeded"},
                         {"failedType", "-"},
                         {"message", "row " + std::to_string(line)},
                         {"detail", {{"csvID", "b1"}, {"line", line}, {"dn", "cn=r" + std::to_string(line)}}}})
                       .dump());
  }
  // The final record is already stored before the client starts. The prepared answers below have
  // to hide it, or the client would see a finished batch at its first lookup and show no rows.
  sandbox_->Call("POST", "/p/history",
                 Json({{"type", "CSVResult"},
                       {"result", "Succeeded"},
                       {"failedType", "-"},
                       {"message", "done"},
                       {"detail", {{"csvID", "b1"}}}})
                     .dump());
  Json none = {{"status", 200}, {"body", Json::array()}};
  Json pass = {{"delay_ms", 1}};
  // The client alternates between looking for the final record and looking for the next row.
  // Requests 1, 3 and 5 are lookups of the final record and get an empty list; 2 and 4 pass
  // through and find rows 2 and 3. Then the prepared answers are used up: request 6 finds row 4
  // and request 7 the final record, which makes the seven counted below.
  sandbox_->SetFaults(Json::array({{{"path", "/p/histories"}, {"answers", {none, pass, none, pass, none}}}}));
  auto r = Cli({"csv", "-method", "get", "-csvid", "b1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("msg=progress line=2 "));
  EXPECT_THAT(r.err, HasSubstr("msg=progress line=3 "));
  EXPECT_THAT(r.err, HasSubstr("msg=progress line=4 id="));
  EXPECT_THAT(r.err, HasSubstr("result=Succeeded message=\"row 4\" dn=\"cn=r4\" operation=null"));
  EXPECT_EQ(Json::parse(r.out)["message"], "done");
  // The row queries: newest first, ten at most, the line as a number.
  auto reqs = RequestsTo("/p/histories");
  ASSERT_EQ(reqs.size(), 7u);
  EXPECT_EQ(Json::parse(reqs[0]["body"].get<std::string>()),
            Json::parse(R"({"skip":0,"limit":1,"sort":{"key":"registeredAt","direction":"desc"},)"
                        R"("query":{"detail.csvID":"b1","type":"CSVResult"}})"));
  // JSON comparison tells the number 2 from the string "2", so a line sent as text would fail
  // here.
  EXPECT_EQ(Json::parse(reqs[1]["body"].get<std::string>()),
            Json::parse(R"({"skip":0,"limit":10,"sort":{"key":"registeredAt","direction":"desc"},)"
                        R"("query":{"detail.csvID":"b1","detail.line":2,"type":"LDAPOperation"}})"));
}

TEST_F(CliCsvTest, ARowThatNeverAppearsEndsTheDisplay) {
  // Has to come before the upload: at 20 ms a row, the batch could be finished before a later
  // pause took effect.
  sandbox_->Call("POST", "/_sandbox/csv", R"({"paused": true})");
  std::string id = Upload();
  auto r = Cli({"csv", "-method", "get", "-csvid", id, "-waitSeconds", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("msg=\"failed to show the results of uploading the csv file\" err=\"failed to get the "
                               "result of a row (csvID:" +
                               id + ", line:2)\""));
  EXPECT_EQ(RequestsTo("/p/histories").size(), 3u);  // the final lookup, then two empty polls
}

TEST_F(CliCsvTest, ServerFailingMidBatch) {
  std::string id = Upload();
  Json pass = {{"delay_ms", 1}};
  Json fail = {{"status", 500}, {"body", {{"message", "database down"}}}, {"times", 0}};
  // The first lookup, for the final record, gets an empty list, so the client goes on to row 2.
  // From there on each answer is a 500, because times is 0, and the client stops after its fifth
  // attempt and passes on the server's message.
  sandbox_->SetFaults(
      Json::array({{{"path", "/p/histories"}, {"answers", {{{"status", 200}, {"body", Json::array()}}, fail}}}}));
  auto r = Cli({"csv", "-method", "get", "-csvid", id});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("err=\"failed to get results of a row (csvID:" + id + ", line:2): "));
  EXPECT_THAT(r.err, HasSubstr("giving up after 5 attempt(s), got 500: database down"));
}

TEST_F(CliCsvTest, RefusedUpload) {
  sandbox_->SetFaults(Json::array({{{"path", "/p/ldap/management/csv/upload"},
                                    {"answers", {{{"status", 400}, {"body", {{"message", "bad file"}}}}}}}}));
  std::string path = WriteFile("x.csv", "dn\n");
  // The flags and the file are acceptable to the client, so the refusal comes from the server:
  // exit code 1 and not the 2 of a usage error, with the server's message in the log and nothing
  // on stdout.
  auto r = Cli({"csv", "-type", "group", "-operation", "delete", "-file", path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err,
              HasSubstr("msg=\"failed to upload the csv file\" err=\"failed to upload CSV: got 400 error: bad file\""));
}

TEST_F(CliCsvTest, UsageErrors) {
  std::string path = WriteFile("x.csv", "dn\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // Two kinds of mistake end with exit code 2. When flags are left out, the list of required ones
  // goes to stdout and the usage text to stderr. A bad value is caught while the flags are parsed,
  // so stdout stays empty and stderr names the flag and the reason.
  const Case cases[] = {
      {{"csv", "-type", "user"}, "required: -type, -operation, -file\n", "csv -method get -csvid <csv ID>:"},
      {{"csv", "-type", "user", "-operation", "add"}, "required: -type, -operation, -file\n", "-waitSeconds uint"},
      {{"csv", "-method", "get"}, "required: -csvid\n", "Upload the CSV file."},
      {{"csv", "-type", "person"}, "", "invalid value \"person\" for flag -type: invalid entry type: person\n"},
      {{"csv", "-operation", "Add"}, "", "invalid value \"Add\" for flag -operation: unsupported operation: Add\n"},
      {{"csv", "-format", "xml"},
       "",
       "invalid value \"xml\" for flag -format: format should be \"json\" or \"csv\": xml\n"},
      {{"csv", "-file", dir_ + "/none.csv"},
       "",
       "invalid value \"" + dir_ + "/none.csv\" for flag -file: stat " + dir_ +
           "/none.csv: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args.back();
  }
  // The type flag takes ou; any other method does nothing.
  auto ou = Cli({"csv", "-method", "put", "-type", "ou", "-operation", "add", "-file", path});
  EXPECT_EQ(ou.exit_code, 0);
  EXPECT_EQ(ou.out, "");
  // Nothing was cleared during the test, so this also shows that the usage errors above sent no
  // request. The sandbox's own control calls, such as the one in SetUp, do not appear in this
  // list.
  EXPECT_TRUE(sandbox_->Requests().empty());
}

// Where process `pid` is reading `path`: the offset of the descriptor it
// holds on it; -1 when it holds none.
long long ReadOffset(pid_t pid, const std::string& path) {
  // Linux lists the open descriptors of a process here as links to their files, and fdinfo holds
  // the current offset of each after the word "pos:". The path has to be absolute and free of
  // links to compare equal.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  // The process may close a descriptor or exit during the walk. With an error code in place of
  // exceptions, a vanished entry reads as an empty path and is skipped.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fds, ec)) {
    if (fs::read_symlink(e.path(), ec) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
    std::string key;
    long long pos = -1;
    while (info >> key) {
      if (key == "pos:" && info >> pos) return pos;
    }
  }
  return -1;
}

// A file that changes while it is uploaded fails the upload: the request is
// cut off before the form is complete (the sandbox never takes it whole), it
// is not tried again, and the error says what happened. The sandbox stops
// reading the body part-way; the file is changed while the upload waits.
TEST_F(CliCsvTest, AFileThatChangesDuringTheUploadFailsIt) {
  const std::string row = "\"uid=user,ou=people,dc=example,dc=org\",user\n";
  const std::string header = "dn,cn\n";
  // A row has 44 bytes, so 64 MiB hold 1525201 whole rows, and with the 6 byte header the file has
  // 67108850 bytes. It must be far larger than what the buffers between client and sandbox can
  // take, or the upload would be through before the file is changed.
  const uint64_t rows = (64u << 20) / row.size();
  const uint64_t size = header.size() + rows * row.size();
  // Cuts the file mid-row, 4 MiB ahead of where it is read.
  auto cut_ahead = [&](const std::string& file, uint64_t pos) {
    // Rounds down to a whole row and adds half of one. With pos at 1048576, adding 4 MiB gives
    // 5242880, which is 119156 rows or 5242864 bytes; with the header and 22 bytes more, the cut
    // falls at 5242892. The reader still finds data after the hold and meets the end later, so the
    // error must name the cut and not pos.
    const uint64_t cut = header.size() + ((pos + (4u << 20)) / row.size()) * row.size() + row.size() / 2;
    fs::resize_file(file, cut);
    return "file shrank while it was uploaded (ended after " + std::to_string(cut) + " of " + std::to_string(size) +
           " bytes)";
  };
  struct Case {
    std::string what;
    bool schedule;
    // Changes the file read up to `pos`; the cause the error names.
    std::function<std::string(const std::string& file, uint64_t pos)> change;
  };
  const Case cases[] = {
      {"cut mid-row ahead of the reader", false, cut_ahead},
      {"emptied behind the reader", false,
       [&](const std::string& file, uint64_t pos) {
         // The reader already stands at `pos`, beyond the new end. Its next read returns nothing,
         // so the size reported is what it had read up to then.
         fs::resize_file(file, 0);
         return "file shrank while it was uploaded (ended after " + std::to_string(pos) + " of " +
                std::to_string(size) + " bytes)";
       }},
      {"grown by a row", false,
       [&](const std::string& file, uint64_t) {
         // The bytes announced at the start can all be read here, so the client has to look past
         // them to notice the extra row.
         std::ofstream(file, std::ios::app) << row;
         return "file grew while it was uploaded (larger than its " + std::to_string(size) + " bytes)";
       }},
      {"cut mid-row in a schedule's upload", true, cut_ahead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir_ + "/users.csv";
    {
      // The inner block closes the stream, so the size is checked on a fully written file.
      std::ofstream out(file, std::ios::trunc);
      out << header;
      for (uint64_t i = 0; i < rows; ++i) out << row;
    }
    ASSERT_EQ(fs::file_size(file), size);
    const std::string path = c.schedule ? "/p/schedule/csv" : "/p/ldap/management/csv/upload";
    // The sandbox stops reading the body after 1 MiB. The client can then fill the buffers in
    // between but gets no further, which gives the test time to change the file.
    sandbox_->Call("POST", "/_sandbox/hold", Json({{"path", path}, {"afterBytes", 1u << 20}}).dump());
    std::vector<std::string> args = {"csv", "-type", "user", "-operation", "add", "-file", file};
    if (c.schedule) {
      args = {"schedule", "-name", "csv",  "-method",    "post", "-id",   "s1", "-scheduletype",
              "onetime",  "-type", "user", "-operation", "add",  "-file", file};
    }
    // Runs in the background, as the file has to change while the upload is in progress.
    auto p = support::RunningProcess::Start("morva-cli", args, env_, "", std::chrono::seconds(120));
    ASSERT_NE(p, nullptr);
    // Held, and the reader stalled behind the full buffers.
    bool held = false;
    // Waits for at most 3000 rounds of 10 ms, about 30 seconds, until the sandbox reports that it
    // is holding the request.
    for (int i = 0; i < 3000 && !held; ++i) {
      held = Json::parse(sandbox_->Call("GET", "/_sandbox/hold").body)["held"].get<bool>();
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(held) << p->ErrorsSoFar();
    long long pos = ReadOffset(p->Pid(), file);
    // The client may still be filling buffers after the hold began. Two equal offsets 50 ms apart
    // are taken as a standstill. An exact position matters because the emptied case expects this
    // very number in the error.
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const long long now = ReadOffset(p->Pid(), file);
      if (now == pos) break;
      pos = now;
    }
    // Both limits guard the cases themselves. ReadOffset gives -1 when the client has no
    // descriptor on the file, and at least 8 MiB must remain unread so that a cut 4 MiB ahead of
    // the reader really shortens the file.
    ASSERT_GT(pos, 0);
    ASSERT_LT(pos, static_cast<long long>(size) - (8 << 20));
    const std::string cause = c.change(file, static_cast<uint64_t>(pos));
    // Only now may the sandbox go on reading, so the client meets the changed file at its next
    // reads.
    sandbox_->Call("DELETE", "/_sandbox/hold");
    auto r = p->Wait();

    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string failed = "failed to copy file content: read " + file + ": " + cause;
    // The cause is logged twice: once by the part that writes the form and once by the command,
    // wrapped in the failed request. In the second the address is quoted within an already quoted
    // value, hence the escaped quote after the path.
    EXPECT_THAT(r.err, HasSubstr("msg=\"failed to write multipart form\" err=\"" + failed + "\"\n"));
    const std::string line = c.schedule ? "msg=\"failed to create the csv batch schedule\" err=\"failed to create "
                                          "csv schedule: failed to call do: no response, unexpected error: Post "
                                        : "msg=\"failed to upload the csv file\" err=\"failed to upload CSV: failed "
                                          "to call do: no response, unexpected error: Post ";
    EXPECT_THAT(r.err, HasSubstr(line));
    EXPECT_THAT(r.err, HasSubstr(path + "\\\": " + failed + "\"\n"));
    // One attempt, never complete: the sandbox records only whole requests.
    size_t attempts = 0;
    // Counts the log lines of failed attempts. A second attempt would send a different file from
    // the one first opened, so there must be exactly one.
    for (size_t at = r.err.find("msg=\"request failed\""); at != std::string::npos;
         at = r.err.find("msg=\"request failed\"", at + 1)) {
      ++attempts;
    }
    EXPECT_EQ(attempts, 1u);
    EXPECT_TRUE(RequestsTo(path).empty());
  }
}

// The sandbox, like the server, deletes the generated passwords only after
// a download that went out whole: one cut off mid-way fails the run without
// writing anything, and the passwords are still there for the next.
TEST_F(CliCsvTest, ADownloadCutOffMidWayKeepsThePasswords) {
  std::string id = Upload();
  const std::string out = dir_ + "/p.csv";
  // One prepared answer cuts the response short; the downloads after it are handled normally. The
  // client must see the early end as an error and not take the part it received for the whole
  // file.
  sandbox_->SetFaults(
      Json::array({{{"path", "/p/ldap/management/csv/upload/passwords"}, {"answers", {{{"cut_after_bytes", 20}}}}}}));
  auto cut = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", out});
  EXPECT_EQ(cut.exit_code, 1);
  EXPECT_THAT(cut.err, HasSubstr("msg=\"failed to download the generated passwords\" err=\"failed to download the "
                                 "generated passwords: failed to read response body: unexpected EOF\"\n"));
  // No file at all, not even a partial one, and a single request: the client does not repeat the
  // download by itself.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(RequestsTo("/p/ldap/management/csv/upload/passwords").size(), 1u);

  auto whole = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", out});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_THAT(ReadFile(out), HasSubstr("uid=carol"));
  // The complete download above is what made the server delete the passwords, so this third try
  // gets a 404.
  auto gone = Cli({"csv", "-method", "get", "-passwords", "-csvid", id, "-output", dir_ + "/again.csv"});
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_THAT(gone.err, HasSubstr("got 404 error: generated passwords not found"));
}

}  // namespace
}  // namespace tests
