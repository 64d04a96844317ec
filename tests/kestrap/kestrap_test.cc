// The kestrap program against a stand-in Docker Engine, reached through
// every route of the Docker client configuration; the archives are read
// back with the system's tar and gzip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tools/container/engine_standin.h"

namespace tests::kestrap {
namespace {

namespace fs = std::filesystem;
using support::Env;
using support::RunResult;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using tools::container::testing::EngineStandin;

// The build supplies the program's path through this macro. Each test starts it as a child process
// and judges the run from outside: by its exit status, its two output streams, and what it leaves
// in the run directory.
const std::string kBin = KESTRAP_BIN;

// Only standard output is captured; what the command writes to standard error goes to the test's
// own. The command inherits the current directory, which the fixture sets to the run directory, so
// archives can be named without a path. Callers join paths into the command unquoted, so those
// must hold no spaces or shell characters.
std::pair<std::string, int> Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // The loop has read to end of file by now, so the command cannot still be blocked on a full pipe
  // when pclose waits for it. WEXITSTATUS turns the wait status into the plain exit code the
  // callers compare.
  return {out, WEXITSTATUS(pclose(p))};
}

// The Docker context store names a context's directories by the SHA-256 of the context's name, in
// lower-case hex. The tests use this to put contexts where the client will look for them.
std::string Sha256Hex(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::string out;
  // Two hex digits and the terminating NUL that snprintf writes.
  char hex[3];
  for (unsigned char c : d) {
    snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

// One file exercises an anchor, a merge key, a required variable and a profile. With TAG=2.4 the
// active services give the containers morva-api-2.4 and morva-mongo, the names SetUp registers and
// ExpectArchive looks for. The text must end inside the services mapping, because EngineFailures
// appends a further service to it at the same indentation.
const char kCompose[] = R"(x-logging: &logging
  driver: json-file
services:
  api:
    image: registry.example.com/morva-server:${TAG:?TAG is required}
    container_name: morva-api-${TAG}
    logging: *logging
  mongo:
    <<: { image: "mongo:7", logging: *logging }
    container_name: morva-mongo
  debug:
    image: busybox
    container_name: morva-debug
    profiles: [debug]
)";

// The working directory's name a run started at t uses.
std::string ArchiveName(std::time_t t) {
  // The name is in local time, as the program's must be for the planted links of
  // HostileInputsEndInClearErrors to meet it. It is 9 characters of prefix and 14 digits, 23 in
  // all, so the buffer has ample room.
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  std::strftime(name, sizeof name, "kes-trap-%Y%m%d%H%M%S", &local);
  return name;
}

// Each test gets a private tree under root_: run is the current directory, stack holds the Compose
// file and .env, cfg is the Docker configuration directory, and docker/containers holds the logs.
// SetUp leaves a stack that archives successfully once engine_ listens; a test then changes just
// the part it is about.
class KestrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running side by side apart; the removal that follows
    // clears what an earlier process with the same number may have left.
    root_ = (fs::temp_directory_path() / ("kestrap-bb-" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
    for (const char* d : {"run", "stack", "cfg"}) fs::create_directories(root_ + "/" + d);
    // Remembered for TearDown. The program creates its working directory and archive in the
    // current directory, which its process inherits from here.
    old_cwd_ = fs::current_path();
    fs::current_path(root_ + "/run");
    socket_ = root_ + "/engine.sock";
    Write(root_ + "/stack/compose.yml", kCompose);
    Write(root_ + "/stack/.env", "TAG=2.4\n");
    AddContainer("morva-api-2.4", "aaaa", {{"aaaa-json.log", "api now\n"}, {"aaaa-json.log.1", "api before\n"}});
    // A log of known size, which ExpectArchive compares after unpacking.
    AddContainer("morva-mongo", "bbbb", {{"bbbb-json.log", std::string(100000, 'm')}});
    // Both point into the private tree, so the Docker configuration of whoever runs the tests has
    // no influence on the result.
    env_ = {{"DOCKER_CONFIG", root_ + "/cfg"}, {"HOME", root_}};
  }
  // The order matters: the current directory must be restored before the tree is deleted.
  // Otherwise the process would stand in a removed directory, and the next SetUp would fail when
  // it asks for the current path.
  void TearDown() override {
    engine_.Stop();
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }

  // Replaces an existing file and creates missing parents. The stream is a temporary, so it is
  // flushed and closed at the end of the statement and a program started next sees the whole
  // content.
  void Write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void AddContainer(const std::string& name, const std::string& id,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string dir = root_ + "/docker/containers/" + id;
    for (const auto& [f, content] : files) Write(dir + "/" + f, content);
    // This directory and the config file below are not logs. The exact listing in ExpectArchive
    // fails if either ends up in the archive.
    fs::create_directories(dir + "/checkpoints");
    Write(dir + "/config.v2.json", "{}");
    engine_.AddContainer(name, {id, dir + "/" + id + "-json.log"});
  }

  // Values in extra win over those in env_, and the merge is done on a copy, so one run's settings
  // do not carry over to the next run of the same test.
  RunResult Kestrap(std::vector<std::string> args, Env extra = {}) {
    Env env = env_;
    for (auto& [k, v] : extra) env[k] = v;
    return support::Run(kBin, std::move(args), env);
  }
  RunResult Archive(Env extra = {}) { return Kestrap({"archive", "-path", root_ + "/stack/compose.yml"}, extra); }

  // The names in the run directory that start with "kes-trap-".
  std::vector<std::string> Outputs() const {
    // The prefix is shared by the working directory and the archive made from it, so an empty
    // result means that neither was left behind. Directory iteration has no defined order, hence
    // the sort.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_ + "/run")) {
      const std::string n = e.path().filename();
      if (n.starts_with("kes-trap-")) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Checks the one archive the run left and removes it.
  void ExpectArchive() {
    // A failed ASSERT here returns from this helper only; the calling test goes on. Because the
    // archive is removed at the end, a test can call this after each of several runs and still
    // expect exactly one output.
    const auto outputs = Outputs();
    ASSERT_EQ(outputs.size(), 1u) << "the working directory must be gone";
    const std::string file = outputs[0];
    ASSERT_TRUE(file.ends_with(".tar.gz"));
    // Drops the 7 characters of ".tar.gz", leaving the directory name that every entry in the
    // archive starts with.
    const std::string dir = file.substr(0, file.size() - 7);
    EXPECT_EQ(dir.size(), std::string("kes-trap-").size() + 14);
    EXPECT_EQ(Shell("gzip -t " + file).second, 0);
    auto [list, status] = Shell("tar -tzf " + file);
    ASSERT_EQ(status, 0);
    // Comparing the whole listing checks three things at once: each folder comes before its
    // contents, the names are in sorted order, and nothing but the logs was taken from the
    // container directories.
    EXPECT_EQ(list, dir + "\n" + dir + "/morva-api-2.4\n" + dir + "/morva-api-2.4/aaaa-json.log\n" + dir +
                        "/morva-api-2.4/aaaa-json.log.1\n" + dir + "/morva-mongo\n" + dir +
                        "/morva-mongo/bbbb-json.log\n");
    // Logs may hold private data, so the archive must be readable by its owner alone, mode 0600.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories("x");
    ASSERT_EQ(Shell("tar -xzf " + file + " -C x").second, 0);
    // diff's own output becomes the failure message. The rotated log is the one compared byte for
    // byte; for the large log the size is enough.
    auto [same, diff_status] =
        Shell("diff " + root_ + "/docker/containers/aaaa/aaaa-json.log.1 x/" + dir + "/morva-api-2.4/aaaa-json.log.1");
    EXPECT_EQ(diff_status, 0) << same;
    EXPECT_EQ(fs::file_size("x/" + dir + "/morva-mongo/bbbb-json.log"), 100000u);
    fs::remove_all("x");
    fs::remove(file);
  }

  std::string root_, socket_;
  fs::path old_cwd_;
  // Does not listen until a test picks a transport, which lets EngineFailures begin with an Engine
  // that cannot be reached.
  EngineStandin engine_;
  Env env_;
};

TEST_F(KestrapTest, ArchivesThroughEveryConfigurationRoute) {
  engine_.ListenUnix(socket_);
  const std::string host = "unix://" + socket_;
  // A context of the context store pointing at the stand-in.
  const std::string meta = root_ + "/cfg/contexts/meta/" + Sha256Hex("standin");
  // The "docker" endpoint is the one the Docker client reads the host from. The file's directory
  // is the hash of the same name that the routes below select.
  Write(meta + "/meta.json",
        R"({"Name":"standin","Metadata":{},"Endpoints":{"docker":{"Host":")" + host + R"(","SkipTLSVerify":false}}})");

  // Three routes reach the same socket in different ways. The fourth checks precedence: "gone" is
  // not in the store, so the run can succeed only if DOCKER_HOST is used and the current context
  // is left alone.
  struct Route {
    std::string name;
    Env env;
    std::string config_json;
  } routes[] = {
      {"DOCKER_HOST", {{"DOCKER_HOST", host}}, ""},
      {"DOCKER_CONTEXT", {{"DOCKER_CONTEXT", "standin"}}, ""},
      {"currentContext", {}, R"({"currentContext": "standin"})"},
      {"DOCKER_HOST over a broken currentContext", {{"DOCKER_HOST", host}}, R"({"currentContext": "gone"})"},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.name);
    // Clears the previous route's file so that it cannot decide this one. Removing a file that
    // does not exist is no error, which the first route relies on.
    fs::remove(root_ + "/cfg/config.json");
    if (!r.config_json.empty()) Write(root_ + "/cfg/config.json", r.config_json);
    auto got = Archive(r.env);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    // A successful run prints nothing on standard output; its log lines all belong on standard
    // error.
    EXPECT_EQ(got.out, "");
    EXPECT_THAT(got.err, HasSubstr("level=INFO source="));
    // Whatever the route, the endpoint arrived at must be the same one.
    EXPECT_THAT(got.err, HasSubstr("msg=\"get endpoint\" DOCKER_HOST=" + host + "\n"));
    EXPECT_THAT(got.err, HasSubstr("msg=\"archive container log finished\" file=kes-trap-"));
    ExpectArchive();
  }
  // The debug service is outside the active profiles: never inspected.
  for (const auto& req : engine_.Requests()) EXPECT_THAT(req, Not(HasSubstr("morva-debug")));
}

// On a terminal: the bytes copied, then the bytes compressed, on one line
// erased before the closing log line.
TEST_F(KestrapTest, ProgressOnATerminal) {
  engine_.ListenUnix(socket_);
  Env env = env_;
  env["DOCKER_HOST"] = "unix://" + socket_;
  // script(1) runs the command with a pseudo-terminal as its standard error.
  auto got =
      support::Run("script", {"-qefc", kBin + " archive -path " + root_ + "/stack/compose.yml", "/dev/null"}, env);
  // script relays everything from the terminal to its own standard output, so the log lines are
  // looked for in got.out here. Its -e option passes the program's exit status on.
  EXPECT_EQ(got.exit_code, 0) << got.out;
  // A carriage return followed by the escape sequence that erases to the end of the line: each
  // progress text overwrites the one before it.
  EXPECT_THAT(got.out, HasSubstr("\r\x1b[Kcopy logs: 0 B"));
  EXPECT_THAT(got.out, HasSubstr("\r\x1b[Kcompress: 0 B of "));
  EXPECT_THAT(got.out, HasSubstr("\r\x1b[Ktime="));
  EXPECT_THAT(got.out, HasSubstr("msg=\"archive container log finished\" file=kes-trap-"));
  ExpectArchive();
}

TEST_F(KestrapTest, ArchivesOverTLS) {
  ASSERT_TRUE(tools::container::testing::MakeTestCertificates(root_ + "/cfg"));
  const int port =
      engine_.ListenTLS(root_ + "/cfg/server-cert.pem", root_ + "/cfg/server-key.pem", root_ + "/cfg/ca.pem");
  const std::string host = "tcp://127.0.0.1:" + std::to_string(port);
  // The default certificate directory is the configuration directory.
  auto got = Archive({{"DOCKER_HOST", host}, {"DOCKER_TLS_VERIFY", "1"}});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  ExpectArchive();

  // A context holding the TLS material in the store.
  const std::string id = Sha256Hex("remote");
  Write(root_ + "/cfg/contexts/meta/" + id + "/meta.json",
        R"({"Name":"remote","Endpoints":{"docker":{"Host":")" + host + R"(","SkipTLSVerify":false}}})");
  // Below the context's hash, the store keeps TLS files in a folder named after the endpoint, here
  // "docker".
  const std::string tls = root_ + "/cfg/contexts/tls/" + id + "/docker";
  fs::create_directories(tls);
  for (const char* f : {"ca.pem", "cert.pem", "key.pem"}) fs::copy_file(root_ + "/cfg/" + f, tls + "/" + f);
  // DOCKER_TLS_VERIFY is not passed this time, so the use of TLS has to follow from the context.
  got = Archive({{"DOCKER_CONTEXT", "remote"}});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  ExpectArchive();
}

// The cases go from an unreachable Engine to refused names, rewriting the Compose file between
// them. Failures to inspect a container appear twice: as a plain message on standard output and as
// an error line in the log.
TEST_F(KestrapTest, EngineFailures) {
  // Nothing listens on the socket yet.
  auto unreachable = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_EQ(unreachable.out, "container inspect error : Cannot connect to the Docker daemon at unix://" + socket_ +
                                 ". Is the docker daemon running?\n");
  EXPECT_THAT(unreachable.err, HasSubstr("level=ERROR"));
  EXPECT_THAT(unreachable.err, HasSubstr("msg=\"get container log path failed\" err=\"Cannot connect"));

  engine_.ListenUnix(socket_);
  // ghost comes after the api and mongo services, so the run fails only when it has already
  // handled containers that exist.
  Write(root_ + "/stack/compose.yml",
        std::string(kCompose) + "  ghost:\n    image: busybox\n    container_name: ghost\n");
  auto unknown = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "container inspect error : Error response from daemon: No such container: ghost\n");
  EXPECT_THAT(unknown.err, HasSubstr("msg=\"get container log path failed\""));
  // The containers before it were copied, and their copies removed again.
  EXPECT_TRUE(Outputs().empty());

  // Without container_name there is no name to ask for; the program does not make one up from the
  // service name.
  Write(root_ + "/stack/compose.yml", "services:\n  unnamed:\n    image: busybox\n");
  auto unnamed = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(unnamed.exit_code, 1);
  EXPECT_EQ(unnamed.out, "container inspect error : invalid container name or ID: value is empty\n");

  // The Engine's answer echoes the name; its control characters are written
  // escaped.
  Write(root_ + "/stack/compose.yml",
        "services:\n  g:\n    image: busybox\n    container_name: \"gh\\e[2J\\nost\\x9b\"\n");
  // The doubled backslashes leave the escapes for YAML to decode, so the container name holds a
  // real escape character, a line feed and the control character 9b. The expected output has them
  // as the visible texts \x1b, \n and \x9b.
  auto hostile = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(hostile.exit_code, 1);
  EXPECT_EQ(hostile.out,
            "container inspect error : Error response from daemon: No such container: gh\\x1b[2J\\nost\\x9b\n");

  // A container name that would lead out of the working directory.
  engine_.AddContainer("../escape", {"eeee", root_ + "/docker/containers/aaaa/aaaa-json.log"});
  Write(root_ + "/stack/compose.yml", "services:\n  e:\n    image: busybox\n    container_name: ../escape\n");
  auto escape = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(escape.exit_code, 1);
  EXPECT_THAT(escape.err, HasSubstr("msg=\"copy log files failed\" err=\"invalid container name \\\"../escape\\\": "
                                    "not a single path element\"\n"));
  // From run/kes-trap-<digits>, the name ../escape would resolve to run/escape.
  EXPECT_FALSE(fs::exists(root_ + "/run/escape"));

  // This run fails earlier than the others, while the client is being set up, so the message in
  // the log is a different one.
  auto bad_context = Archive({{"DOCKER_CONTEXT", "gone"}});
  EXPECT_EQ(bad_context.exit_code, 1);
  EXPECT_THAT(bad_context.err, HasSubstr("msg=\"failed to create container client\" err=\"failed to initialize docker "
                                         "cli: context \\\"gone\\\": context not found: open "));
}

// The only service belongs to an inactive profile, so no container is copied and no working
// directory comes into being. The run then fails at the archive step, where lstat does not find
// that directory.
TEST_F(KestrapTest, ProfilesOnlyStackLeavesNoArchive) {
  engine_.ListenUnix(socket_);
  Write(root_ + "/stack/compose.yml",
        "services:\n  d:\n    image: busybox\n    container_name: d\n    profiles: [debug]\n");
  auto got = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_THAT(got.err, HasSubstr("msg=\"create archive file failed\" err=\"lstat kes-trap-"));
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(KestrapTest, ContainerWithoutLogFileGivesAnEmptyFolder) {
  engine_.ListenUnix(socket_);
  engine_.AddContainer("morva-mongo", {"bbbb", ""});
  // An unrelated file next to the working directory, which must not show up in the listing.
  Write(root_ + "/run/notes.txt", "not a log");
  // Gives the rotated log a mode unlike the other one's, so the listing shows that each copy keeps
  // its own bits.
  chmod((root_ + "/docker/containers/aaaa/aaaa-json.log.1").c_str(), 0640);
  auto got = Archive({{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  EXPECT_THAT(got.err, HasSubstr("level=WARN source="));
  EXPECT_THAT(got.err, HasSubstr("msg=\"container has no log file\" container=morva-mongo\n"));
  const auto outputs = Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  const std::string dir = outputs[0].substr(0, outputs[0].size() - 7);
  auto [list, status] = Shell("tar -tzf " + outputs[0]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(list, dir + "\n" + dir + "/morva-api-2.4\n" + dir + "/morva-api-2.4/aaaa-json.log\n" + dir +
                      "/morva-api-2.4/aaaa-json.log.1\n" + dir + "/morva-mongo\n");
  // The folders are owner-only; the copies keep the logs' permission bits.
  auto [modes, mstatus] = Shell("tar -tvzf " + outputs[0] + " | cut -c1-10");
  // One line per entry, in the order of the listing above. The 0644 of the first log is not set by
  // the test: it comes from a umask of 022.
  EXPECT_EQ(modes, "drwx------\ndrwx------\n-rw-r--r--\n-rw-r-----\ndrwx------\n");
}

// With a standard descriptor closed, no file or connection of the run takes
// its number: the archive stays whole. What is printed and lost fails the
// run.
TEST_F(KestrapTest, ClosedAndFullStandardStreams) {
  using support::Stream;
  engine_.ListenUnix(socket_);
  Env env = env_;
  env["DOCKER_HOST"] = "unix://" + socket_;
  const std::vector<std::string> archive = {"archive", "-path", root_ + "/stack/compose.yml"};
  // Each pair is standard output, then standard error. A new file takes the lowest free
  // descriptor, so with one of these closed an archive could be given its number and have log text
  // written into it.
  for (const auto& [out, err] :
       {std::pair{Stream::kClosed, Stream::kCollected}, std::pair{Stream::kCollected, Stream::kClosed},
        std::pair{Stream::kClosed, Stream::kClosed}}) {
    auto got = support::RunWithStreams(kBin, archive, env, out, err);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    ExpectArchive();
  }
  // Each entry is a stream on which writing fails, with the error text that such a write gives.
  for (const auto& [target, text] : support::HostileStreams()) {
    for (const auto& args : {std::vector<std::string>{"help", "archive"}, std::vector<std::string>{"-version"}}) {
      auto got = support::RunWithStreams(kBin, args, env, target, Stream::kCollected);
      EXPECT_EQ(got.exit_code, 1) << text;
      // The failure of standard output is reported on standard error, which is still collected.
      EXPECT_THAT(got.err, HasSubstr(std::string(" msg=\"write /dev/stdout: ") + text + "\"\n"));
    }
    // Standard error is the failing stream here, so nothing can be reported and the exit status
    // alone shows the loss.
    EXPECT_EQ(support::RunWithStreams(kBin, {"flags"}, env, Stream::kCollected, target).exit_code, 1) << text;
  }
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(KestrapTest, HostileInputsEndInClearErrors) {
  engine_.ListenUnix(socket_);
  const Env env = {{"DOCKER_HOST", "unix://" + socket_}};
  const std::string compose = root_ + "/stack/compose.yml";
  fs::create_directories(root_ + "/outside");
  // Builds a small document that grows ninefold with every level. x-a holds 9 scalars, x-b 81, and
  // x-i would hold 9 to the 9th, 387420489. x-f with 531441 is already past the limit of 200000
  // nodes.
  std::string laughs = "x-a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    laughs += std::string("x-") + c + ": &" + c + " [";
    // c - 1 is an int and has to become a char again to be added as a letter: the line for x-b
    // refers to *a.
    for (int i = 0; i < 9; ++i) laughs += std::string(i ? ", " : "") + "*" + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  laughs += "services:\n  a:\n    image: busybox\n";
  std::string nested = "x";
  // Each pass makes the text so far the default value of a further ${A:-...}, giving 24000 levels;
  // the closing braces are added afterwards.
  for (int i = 0; i < 24000; ++i) nested = "${A:-" + nested;
  nested += std::string(24000, '}');

  const std::string parse = "err=\"failed to create project: failed to parse: ";
  struct Case {
    std::string what, compose, dotenv, error;
  } cases[] = {
      {"aliases expanding without end", laughs, "",
       parse + "failed to get project from options: " + compose +
           ": yaml: document too large once its aliases are expanded (more than 200000 nodes)\""},
      {"nesting", "services:\n  a:\n    image: busybox\nx-deep: " + std::string(50000, '[') + std::string(50000, ']'),
       "", parse + "failed to get project from options: " + compose + ": yaml: line 4"},
      {"nested substitution in the Compose file", "services:\n  a:\n    image: " + nested + "\n", "",
       parse + "failed to get project from options: " + compose +
           ": error while interpolating services.a.image: variable substitution nested too deeply (more than 64 "
           "levels)\""},
      {"nested substitution in .env", "services:\n  a:\n    image: busybox\n", "A=" + nested + "\n",
       parse + "failed to create project options: failed to read " + root_ +
           "/stack/.env: line 1: variable substitution nested too deeply (more than 64 levels)\""},
  };
  const std::string peak = root_ + "/peak";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(compose, c.compose);
    Write(root_ + "/stack/.env", c.dotenv);
    Env run_env = env_;
    run_env["DOCKER_HOST"] = env.at("DOCKER_HOST");
    // The peak resident size of the run itself, in KiB.
    auto got = support::Run("/usr/bin/time", {"-f", "%M", "-o", peak, kBin, "archive", "-path", compose}, run_env);
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_THAT(got.err, HasSubstr("msg=\"failed to create compose client\" " + c.error));
    EXPECT_TRUE(Outputs().empty());
    std::ifstream in(peak);  // "Command exited with non-zero status 1", then the size
    std::string line;
    long kib = 0;
    while (std::getline(in, line)) {
      // Takes the line that begins with a digit and passes over the notice about the exit status.
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) kib = std::stol(line);
    }
    // kib stays 0 if no size was found, and 0 would pass the upper bound unnoticed.
    EXPECT_GT(kib, 0);
    // 400 * 1024 KiB is 400 MiB: the input has to be refused before its expansion fills memory.
    EXPECT_LT(kib, 400 * 1024);
  }

  // A log that leads to a device.
  Write(compose, kCompose);
  // The cases above overwrote both files; without TAG the next run would fail before reaching any
  // log.
  Write(root_ + "/stack/.env", "TAG=2.4\n");
  const std::string zero = root_ + "/docker/containers/zz/zz-json.log";
  fs::create_directories(fs::path(zero).parent_path());
  // Reading /dev/zero never ends, so the copy must be refused by the kind of file the link leads
  // to.
  fs::create_symlink("/dev/zero", zero);
  engine_.AddContainer("morva-mongo", {"zz", zero});
  auto device = Archive(env);
  EXPECT_EQ(device.exit_code, 1);
  EXPECT_THAT(device.err, HasSubstr("msg=\"copy log files failed\" err=\"open " + zero +
                                    ": not a regular file (character device)\""));
  EXPECT_TRUE(Outputs().empty());
  // Restores a log that can be copied, so the planted links are the only thing left for the next
  // run to fail on.
  engine_.AddContainer("morva-mongo", {"bbbb", root_ + "/docker/containers/bbbb/bbbb-json.log"});

  // Links planted at every working directory name of the next two
  // minutes, leading outside.
  const std::time_t now = std::time(nullptr);
  // The program chooses its name from the clock when it runs, so a range of seconds is covered.
  // From now - 1 up to now + 119 makes 121 links, the number expected at the end.
  for (std::time_t t = now - 1; t < now + 120; ++t) fs::create_directory_symlink(root_ + "/outside", ArchiveName(t));
  auto planted = Archive(env);
  EXPECT_EQ(planted.exit_code, 1);
  EXPECT_THAT(planted.err, ::testing::ContainsRegex("msg=\"copy log files failed\" err=\"refusing kes-trap-[0-9]+: "
                                                    "a symbolic link\""));
  // Nothing may have been written through the link.
  EXPECT_TRUE(fs::is_empty(root_ + "/outside"));
  // What another hand put under the working directory's name is not ours
  // to remove.
  EXPECT_EQ(Outputs().size(), 121u);
}

TEST_F(KestrapTest, SignalEndsARunWaitingForTheEngine) {
  const int s = tools::container::testing::ListenSilently(socket_);
  ASSERT_GE(s, 0);
  Env env = env_;
  env["DOCKER_HOST"] = "unix://" + socket_;
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    auto p = support::RunningProcess::Start(kBin, {"archive", "-path", root_ + "/stack/compose.yml"}, env, "",
                                            std::chrono::seconds(30));
    // Waits until the log shows that the program has started and resolved its endpoint. 400 rounds
    // of 50 ms are at most about 20 seconds of sleep, within the 30-second limit on the process.
    for (int i = 0; i < 400 && p->ErrorsSoFar().find("get endpoint") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Leaves time to get from that log line to the request that is to be interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p->Signal(sig);
    auto got = p->Wait();
    EXPECT_FALSE(got.timed_out);
    // Exit status 1 and the "context canceled" message show that the signal was turned into a
    // cancellation; a process killed by it would not end this way.
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_THAT(got.err, HasSubstr("msg=\"get container log path failed\""));
    EXPECT_THAT(got.err, HasSubstr("context canceled"));
  }
  close(s);
}

// A Compose file or .env that is a FIFO nobody writes to is refused at
// once, and a signal sent meanwhile changes nothing of that.
TEST_F(KestrapTest, AFifoAsComposeFileOrEnvFileIsRefusedWithoutWaiting) {
  engine_.ListenUnix(socket_);
  Env env = env_;
  env["DOCKER_HOST"] = "unix://" + socket_;
  const std::string stack = root_ + "/stack";
  ASSERT_EQ(mkfifo((stack + "/fifo.yml").c_str(), 0600), 0);
  const std::string parse = "msg=\"failed to create compose client\" err=\"failed to create project: failed to parse: ";
  // The order counts: the first case needs the ordinary .env from SetUp, which the second replaces
  // with a FIFO.
  struct Case {
    std::string compose, error;
  } cases[] = {
      {stack + "/fifo.yml",
       parse + "failed to get project from options: open " + stack + "/fifo.yml: not a regular file\""},
      {stack + "/compose.yml", parse + "failed to create project options: failed to read " + stack + "/.env: open " +
                                   stack + "/.env: not a regular file\""},
  };
  for (const auto& c : cases) {
    if (c.compose.ends_with("/compose.yml")) {
      fs::remove(stack + "/.env");
      ASSERT_EQ(mkfifo((stack + "/.env").c_str(), 0600), 0);
    }
    // 0 stands for a run without a signal.
    for (int sig : {0, SIGTERM, SIGINT}) {
      SCOPED_TRACE(c.compose + " signal " + std::to_string(sig));
      auto p = support::RunningProcess::Start(kBin, {"archive", "-path", c.compose}, env, "", std::chrono::seconds(30));
      if (sig != 0) p->Signal(sig);
      auto got = p->Wait();
      // Opening a FIFO for reading normally blocks until a writer appears, so a timeout here would
      // mean that the program waited.
      EXPECT_FALSE(got.timed_out);
      // A process ended by a signal is reported as 128 plus its number: 143 for SIGTERM, 130 for
      // SIGINT.
      if (got.exit_code == 128 + sig) continue;  // the signal came before the program took it
      EXPECT_EQ(got.exit_code, 1);
      if (sig == 0) {
        EXPECT_THAT(got.err, HasSubstr(c.error));
      }
      EXPECT_TRUE(Outputs().empty());
    }
  }
  fs::remove(stack + "/fifo.yml");
  fs::remove(stack + "/.env");
}

TEST_F(KestrapTest, UnreadableLogAndFullDisk) {
  engine_.ListenUnix(socket_);
  const Env env = {{"DOCKER_HOST", "unix://" + socket_}};
  // The mongo log cannot be read: it is a link to a directory.
  const std::string log = root_ + "/docker/containers/bbbb/bbbb-json.log";
  // Moved aside, not deleted, so the path can be restored for the cases below.
  fs::rename(log, log + ".moved");
  fs::create_directory_symlink(root_ + "/docker/containers/bbbb/checkpoints", log);
  auto unreadable = Archive(env);
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_THAT(unreadable.err,
              HasSubstr("msg=\"copy log files failed\" err=\"open " + log + ": not a regular file (directory)\""));
  EXPECT_TRUE(Outputs().empty());
  // Removes the link itself; the directory it leads to stays.
  fs::remove(log);
  fs::rename(log + ".moved", log);

  // A full disk: the run directory is a small file system of its own, in a
  // mount namespace of the run, which the copies fit in and the archive
  // does not (the mongo log does not compress).
  std::mt19937 rnd(1);
  // 1 MiB, or 1024 KiB. The copy fits in the 1600 KiB file system, but an archive of about the
  // same size next to it needs some 2048 KiB.
  std::string noise(1 << 20, '\0');
  for (auto& c : noise) c = static_cast<char>(rnd());
  Write(log, noise);
  std::vector<std::string> args;
  // An ordinary user may not mount; -r makes the caller root inside a new user namespace, where it
  // is allowed.
  if (geteuid() != 0) args.push_back("-r");
  // $0 is the run directory, $1 the program and $2 the Compose file. The cd is needed although the
  // shell starts there, because its current directory is still the one underneath the new mount.
  // The status is saved so that ls can print what is left before the script ends with it.
  const std::string script =
      "mount -t tmpfs -o size=1600k tmpfs \"$0\" && cd \"$0\" && \"$1\" archive -path \"$2\"; rc=$?; ls -A; exit $rc";
  for (const std::string& a : {std::string("-m"), std::string("sh"), std::string("-c"), script, root_ + "/run", kBin,
                               root_ + "/stack/compose.yml"}) {
    args.push_back(a);
  }
  Env full_env = env_;
  full_env["DOCKER_HOST"] = "unix://" + socket_;
  auto full = support::Run("unshare", args, full_env);
  EXPECT_EQ(full.exit_code, 1) << full.err;
  EXPECT_THAT(full.err, HasSubstr("msg=\"create archive file failed\" err=\"write kes-trap-"));
  EXPECT_THAT(full.err, HasSubstr(".tar.gz: no space left on device\""));
  EXPECT_THAT(full.err, Not(HasSubstr("archive container log finished")));
  // Neither the archive nor the copies of the logs are left.
  EXPECT_EQ(full.out, "");

  // A write the disk lost, reported only when the archive is synced.
  std::vector<std::string> traced = {"-f", "-qq",         "-o",    "/dev/null",
                                     "-e", "trace=fsync", "-e",    "inject=fsync:error=EIO",
                                     kBin, "archive",     "-path", root_ + "/stack/compose.yml"};
  auto lost = support::Run("strace", traced, full_env);
  EXPECT_EQ(lost.exit_code, 1) << lost.err;
  EXPECT_THAT(lost.err, HasSubstr("msg=\"create archive file failed\" err=\"sync kes-trap-"));
  EXPECT_THAT(lost.err, HasSubstr(".tar.gz: input/output error\""));
  EXPECT_THAT(lost.err, Not(HasSubstr("archive container log finished")));
  EXPECT_TRUE(Outputs().empty());
}

// Exit status 2 marks a command line that is wrong, 1 a run that failed.
TEST_F(KestrapTest, CommandLineAndComposeErrors) {
  auto no_path = Kestrap({"archive"});
  EXPECT_EQ(no_path.exit_code, 2);
  EXPECT_EQ(no_path.out, "required path\n");
  // The same text goes to standard error after a mistake and to standard output when it is asked
  // for.
  const std::string help =
      "archive -path /path/to/docker-compose.yml:\n  Get morva log archive file.\n"
      "  -path value\n    \tpath to compose.yml\n";
  EXPECT_EQ(no_path.err, help);
  auto explained = Kestrap({"help", "archive"});
  EXPECT_EQ(explained.exit_code, 0);
  EXPECT_EQ(explained.out, help);

  // The path is checked while the flags are parsed, so the error names the flag and the help
  // follows.
  auto missing = Kestrap({"archive", "-path", "nope.yml"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err,
            "invalid value \"nope.yml\" for flag -path: stat nope.yml: no such file or directory\n" + help);

  auto commands = Kestrap({"commands"});
  EXPECT_EQ(commands.out, "help\nflags\ncommands\narchive\n");

  // Leaves TAG unset, so the ${TAG:?...} form in the Compose file stops the run with the text
  // given there.
  Write(root_ + "/stack/.env", "OTHER=1\n");
  auto required = Archive();
  EXPECT_EQ(required.exit_code, 1);
  EXPECT_THAT(required.err,
              HasSubstr("msg=\"failed to create compose client\" err=\"failed to create project: failed to parse: "
                        "failed to get project from options: error while interpolating services.api.image: required "
                        "variable TAG is missing a value: TAG is required\"\n"));
  EXPECT_TRUE(Outputs().empty());

  // TAG is still missing and engine_ is not listening, so this run cannot succeed; only the start
  // of its log and the verbose line are of interest.
  auto verbose =
      Kestrap({"-verbose", "archive", "-path", root_ + "/stack/compose.yml"}, {{"DOCKER_HOST", "unix://" + socket_}});
  EXPECT_THAT(verbose.err, StartsWith("time="));
  EXPECT_THAT(verbose.err, HasSubstr("msg=\"set verbose mode\""));
}

}  // namespace
}  // namespace tests::kestrap
