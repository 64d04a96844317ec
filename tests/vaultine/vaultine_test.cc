// The vaultine program as users and scripts see it: texts, streams, exit
// statuses, and values that pass to and from `openssl enc`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "server/lib/vaultine/base64.h"
#include "tests/support/process.h"
#include "tests/support/streams.h"
#include "tests/support/temp_dir.h"

namespace tests::vaultine {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using support::RunResult;

const std::string kBin = VAULTINE_BIN;
// Several tests search standard error for this exact text to show that the passphrase is not
// logged, so it must not be a phrase that an ordinary log line could contain.
constexpr char kPass[] = "correct horse";

RunResult Vaultine(std::vector<std::string> args) { return support::Run(kBin, std::move(args)); }

// The line ends are dropped and a final one adds no empty line: "a\nb\n" gives two lines, and so
// does "a\nb". Empty text gives none, which lets the tests count log records by the size of the
// result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compared as a whole, so the tabs and the two blank lines before the last sentence matter as much
// as the words.
const std::string kTopUsage =
    "Usage: vaultine <flags> <subcommand> <subcommand args>\n"
    "\n"
    "Subcommands:\n"
    "\tcommands         list all command names\n"
    "\tdecrypt          decrypt an encrypted value\n"
    "\tencrypt          encrypt a plain text\n"
    "\tflags            describe all known top-level flags\n"
    "\thelp             describe subcommands and their syntax\n"
    "\n"
    "\n"
    "Use \"vaultine flags\" for a list of top-level flags\n";

// The help of encrypt and decrypt differs in three places, which are the parameters: the name that
// opens the first line, the synopsis under it and the description of -value. A change to a shared
// flag therefore shows up in the expected text of both.
std::string Explanation(const std::string& name, const std::string& synopsis, const std::string& value_desc) {
  return name + " -key <passphrase> -stretch <count> -value <value>:\n  " + synopsis +
         ".\n"
         "  -algorithm string\n"
         "    \tencryption algorithm (AES256GCM, AES128CBC) (default \"AES256GCM\")\n"
         "  -key string\n"
         "    \tshared secret passphrase\n"
         "  -key-file string\n"
         "    \tfile holding the passphrase (- for standard input)\n"
         "  -stretch int\n"
         "    \tkey-derivation iteration count (default 1000)\n"
         "  -value string\n"
         "    \t" +
         value_desc +
         "\n"
         "  -value-file string\n"
         "    \tfile holding the value (- for standard input)\n";
}
const std::string kEncryptHelp = Explanation("encrypt", "encrypt a plain text", "plain text to encrypt");
const std::string kDecryptHelp = Explanation("decrypt", "decrypt an encrypted value", "encrypted value to decrypt");

TEST(VaultineFrame, TopLevelUsageAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // The usage goes to standard error, except when the help subcommand asks for it: then it is the
  // result and goes to standard output. Asking with -h or -help still exits 0, while a missing or
  // unknown subcommand and an unknown flag exit 2. The unknown flag is also named on a line before
  // the usage.
  const Case cases[] = {
      {{}, 2, "", kTopUsage},
      {{"-h"}, 0, "", kTopUsage},
      {{"-help"}, 0, "", kTopUsage},
      {{"nope"}, 2, "", kTopUsage},
      {{"-x"}, 2, "", "flag provided but not defined: -x\n" + kTopUsage},
      {{"help"}, 0, kTopUsage, ""},
      {{"commands"}, 0, "help\nflags\ncommands\nencrypt\ndecrypt\n", ""},
      {{"commands", "x"}, 2, "", "commands:\n\tPrint a list of all commands.\n"},
      {{"flags"}, 0, "", "  -verbose\n    \tset verbose mode\n  -version\n    \toutput version\n"},
      {{"help", "encrypt"}, 0, kEncryptHelp, ""},
      {{"help", "decrypt"}, 0, kDecryptHelp, ""},
      {{"flags", "nope"}, 1, "", "Subcommand nope not understood\n"},
  };
  for (const auto& c : cases) {
    // The row without arguments needs a label of its own, since there is no args[0] to read.
    const std::string what = c.args.empty() ? "(none)" : c.args[0] + " ...";
    auto r = Vaultine(c.args);
    EXPECT_EQ(r.exit_code, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

// The version flag wins over whatever follows it: encrypt without a key and the unknown subcommand
// nope would both fail if they were run. Adding -verbose must not put log lines on standard error
// either.
TEST(VaultineFrame, VersionPrintsOnlyTheRevision) {
  for (auto args : {std::vector<std::string>{"-version"}, std::vector<std::string>{"-version", "-verbose", "encrypt"},
                    std::vector<std::string>{"-verbose", "--version=true", "nope"}}) {
    auto r = Vaultine(args);
    EXPECT_EQ(r.exit_code, 0);
    // regex_match has to cover the whole output, so text before the revision or after its newline
    // fails the test. The revision is at least seven hex digits or the word unknown.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("revision: ([0-9a-f]{7,}|unknown)\n"))) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(VaultineFrame, LostOutputFailsTheRun) {
  using support::Stream;
  // Made once with working streams, so the decrypt row below has a valid value to print and can
  // fail only on the write. That row cuts off the newline that ends the output.
  const std::string encrypted = Vaultine({"encrypt", "-key", kPass, "-value", "pw"}).out;
  ASSERT_FALSE(encrypted.empty());
  const std::vector<std::string> prints[] = {
      {"encrypt", "-key", kPass, "-value", "pw"},
      {"decrypt", "-key", kPass, "-value", encrypted.substr(0, encrypted.size() - 1)},
      {"-version"},
      {"help"},
      {"commands"},
  };
  // Each pair holds a target that output cannot be written to and the error text expected in the
  // log record for it.
  for (const auto& [target, text] : support::HostileStreams()) {
    for (const auto& args : prints) {
      SCOPED_TRACE(::testing::PrintToString(args) + " " + text);
      auto r = support::RunWithStreams(kBin, args, {}, target, Stream::kCollected);
      EXPECT_EQ(r.exit_code, 1);
      // The pattern must match all of standard error, so a second record would fail it. The source
      // line number is left open, and text is inserted as part of the pattern, where characters
      // special to a regular expression would keep their special meaning.
      EXPECT_THAT(r.err, ::testing::MatchesRegex("time=[^ ]+ level=ERROR source=tools/cmd/vaultine/main\\.cc:[0-9]+ "
                                                 "msg=\"write /dev/stdout: " +
                                                 text + "\"\n"));
      EXPECT_THAT(r.err, Not(HasSubstr(kPass)));
    }
    // The top-level flag listing is written on standard error.
    EXPECT_EQ(support::RunWithStreams(kBin, {"flags"}, {}, Stream::kCollected, target).exit_code, 1);
    // With both streams lost there is nowhere left to report the failure, so the exit status is
    // the one sign of it.
    EXPECT_EQ(support::RunWithStreams(kBin, {"help", "encrypt"}, {}, target, target).exit_code, 1);
    // Log lines are no result: losing them fails nothing.
    auto r = support::RunWithStreams(kBin, {"-verbose", "encrypt", "-key", kPass, "-value", "pw"}, {},
                                     Stream::kCollected, target);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(Lines(r.out).size(), 1u);
  }
}

TEST(VaultineFrame, VerboseLogsTheLevelFirst) {
  auto r = Vaultine({"-verbose", "encrypt", "-key", kPass, "-value", "pw"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lines = Lines(r.err);
  // An assertion and not an expectation, because the three elements are indexed below.
  ASSERT_EQ(lines.size(), 3u) << r.err;
  // The time may end in an offset such as +02:00 or in Z, and the line number in the logger's
  // source is left open, so neither the time zone nor an edit to the logger breaks the test.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                            "time=[0-9-]+T[0-9:.]+([+-][0-9:]+|Z) level=INFO source=tools/log/logger\\.cc:[0-9]+ "
                            "msg=\"set log level\" level=DEBUG"));
  EXPECT_THAT(lines[1], HasSubstr("level=DEBUG source="));
  EXPECT_THAT(lines[1], HasSubstr(" msg=\"set verbose mode\""));
  EXPECT_THAT(lines[2], HasSubstr(" msg=\"encrypt succeeded\" algorithm=AES256GCM stretch=1000"));
  EXPECT_THAT(r.err, Not(HasSubstr(kPass)));
  EXPECT_EQ(Lines(r.out).size(), 1u);
}

TEST(VaultineCrypt, RoundTripsThroughTheProgram) {
  struct Case {
    std::vector<std::string> extra;
    std::string plain;
    size_t decoded;
  };
  // A GCM value decodes to a 16-byte salt, a 12-byte nonce, the text and a 16-byte tag: 16 + 12 +
  // 6 + 16 = 50 for "sixsix". A CBC value is a 16-byte salt header and the padded text: six bytes
  // fill up to one block, 16 + 16 = 32, and the empty text still takes a full block of padding, so
  // 32 again. The rows also vary how flags are written: one dash or two, the value after a space
  // or an equals sign.
  const Case cases[] = {
      {{}, "sixsix", 50},
      {{"-algorithm", "AES128CBC"}, "sixsix", 32},
      {{"-algorithm=AES128CBC", "-stretch=1"}, "", 32},
      {{"--stretch", "5000"}, "p@ss w0rd \"quoted\"", 16 + 12 + 18 + 16},
  };
  for (const auto& c : cases) {
    std::vector<std::string> enc = {"encrypt", "-key", kPass, "-value", c.plain};
    enc.insert(enc.end(), c.extra.begin(), c.extra.end());
    auto r = Vaultine(enc);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.back(), '\n');
    const std::string value = r.out.substr(0, r.out.size() - 1);
    auto raw = server::lib::vaultine::DecodeBase64(value);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), c.decoded);

    std::vector<std::string> dec = {"decrypt", "-key", kPass, "-value", value};
    // Decryption gets the same extra flags, as the value records neither the algorithm nor the
    // iteration count; with other settings it would not decrypt.
    dec.insert(dec.end(), c.extra.begin(), c.extra.end());
    r = Vaultine(dec);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.plain + "\n");
    EXPECT_EQ(r.err, "");
  }
  // No -value encrypts the empty text.
  auto r = Vaultine({"encrypt", "-key", kPass});
  EXPECT_EQ(r.exit_code, 0);
  // Salt, nonce and tag around no text at all: 16 + 12 + 0 + 16 = 44, which also shows that the
  // default algorithm is the GCM one.
  EXPECT_EQ(server::lib::vaultine::DecodeBase64(r.out.substr(0, r.out.size() - 1))->size(), 44u);
}

TEST(VaultineCrypt, UsageErrorsPrintTheReasonAndTheExplanation) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  // The stream tells two kinds of error apart. A bad flag is reported on standard error, right
  // before the explanation; a flag that parses but has an unusable value, such as a stretch of 0,
  // gets its reason on standard output. The twenty nines exceed a 64-bit integer, so they are out
  // of range and not a parse error. Unlike -h at the top level, -h after a subcommand exits 2.
  const Case cases[] = {
      {{"encrypt", "-value", "x"}, "required key\n", kEncryptHelp},
      {{"decrypt", "-key", ""}, "required key\n", kDecryptHelp},
      {{"encrypt", "-key", "k", "-stretch", "0"}, "stretch must be at least 1\n", kEncryptHelp},
      {{"decrypt", "-key", "k", "-stretch=-3"}, "stretch must be at least 1\n", kDecryptHelp},
      {{"encrypt", "-key", "k", "-stretch", "abc"},
       "",
       "invalid value \"abc\" for flag -stretch: parse error\n" + kEncryptHelp},
      {{"encrypt", "-key", "k", "-stretch", "99999999999999999999"},
       "",
       "invalid value \"99999999999999999999\" for flag -stretch: value out of range\n" + kEncryptHelp},
      {{"encrypt", "-key"}, "", "flag needs an argument: -key\n" + kEncryptHelp},
      {{"decrypt", "-nope"}, "", "flag provided but not defined: -nope\n" + kDecryptHelp},
      {{"encrypt", "-h"}, "", kEncryptHelp},
  };
  for (const auto& c : cases) {
    auto r = Vaultine(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
}

// The secrets from files and standard input instead of the command line,
// where every user of the host reads them.
class VaultineFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = tmp_.Path(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any program reads it. Writing the same name again replaces the content.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The plain text of an encrypted value, decrypted with the inline flags.
  std::string Decrypt(const std::string& key, std::string value) {
    // Callers pass the output of encrypt as it came, so its newline is removed here. The text
    // returned still ends in the newline that decrypt prints.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    auto r = Vaultine({"decrypt", "-key", key, "-value", value});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  ::support::TempDir tmp_{"vaultine-files"};
};

TEST_F(VaultineFiles, OneTrailingLineEndIsDropped) {
  struct Case {
    std::string key_content, value_content, key, plain;
  };
  // One "\n" or "\r\n" goes and nothing more: "k\n\n" leaves the key "k\n", and the "\r" of "k
  // k\r" stays because no "\n" follows it. A value file holding just a line end stands for the
  // empty text.
  const Case cases[] = {
      {"k\n", "pw\n", "k", "pw"},   {"k\r\n", "pw\r\n", "k", "pw"},
      {"k", "pw", "k", "pw"},       {"k\n\n", "two\nlines\n", "k\n", "two\nlines"},
      {"k k\r", "\n", "k k\r", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + "/" + c.plain);
    auto r =
        Vaultine({"encrypt", "-key-file", Write("key", c.key_content), "-value-file", Write("value", c.value_content)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Decrypt(c.key, r.out), c.plain + "\n");
  }
  // Standard input, for either of them, and a pipe of the shell.
  auto key_in = support::Run(kBin, {"encrypt", "-key-file", "-", "-value", "pw"}, {}, "from stdin\n");
  ASSERT_EQ(key_in.exit_code, 0) << key_in.err;
  EXPECT_EQ(Decrypt("from stdin", key_in.out), "pw\n");
  auto value_in = support::Run(kBin, {"encrypt", "-key", "k", "-value-file", "-"}, {}, "typed\r\n");
  ASSERT_EQ(value_in.exit_code, 0) << value_in.err;
  EXPECT_EQ(Decrypt("k", value_in.out), "typed\n");
  // The shell replaces <(...) with a path to a pipe, so this covers a key file that is not a
  // regular file. The doubled backslash leaves \n for printf to turn into the line end.
  auto piped = support::Run("bash", {"-c", "'" + kBin + "' encrypt -key-file <(printf 'k\\n') -value piped"});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(Decrypt("k", piped.out), "piped\n");
  // Decryption takes its value from a file the same way, and logs neither.
  auto dec = Vaultine({"-verbose", "decrypt", "-key-file", Write("key", "k\n"), "-value-file",
                       Write("value", Vaultine({"encrypt", "-key", "k", "-value", "hidden-pw"}).out)});
  EXPECT_EQ(dec.exit_code, 0) << dec.err;
  EXPECT_EQ(dec.out, "hidden-pw\n");
  // Run with -verbose, so there are log lines in which the text could have turned up.
  EXPECT_THAT(dec.err, Not(HasSubstr("hidden-pw")));
}

TEST_F(VaultineFiles, BadFilesAreUsageErrors) {
  const std::string key = Write("key", "k\n");
  const std::string empty = Write("empty", "");
  // One byte over the limit of 1 << 20 = 1048576 that the message names.
  const std::string big = Write("big", std::string((1 << 20) + 1, 'v'));
  const std::string dir = tmp_.Path().string();
  const std::string missing = dir + "/missing";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A flag counts as given even when its value is empty, so -key "" still conflicts with
  // -key-file. An empty key file, or one that holds just a line end, leaves an empty passphrase
  // and so ends in the same "required key" as no key at all.
  const Case cases[] = {
      {{"encrypt", "-key", "k", "-key-file", key}, "-key and -key-file cannot both be given\n"},
      {{"encrypt", "-key-file", key, "-key", ""}, "-key and -key-file cannot both be given\n"},
      {{"decrypt", "-key", "k", "-value", "v", "-value-file", key}, "-value and -value-file cannot both be given\n"},
      {{"encrypt", "-key-file", "-", "-value-file", "-"},
       "-key-file and -value-file cannot both read standard input\n"},
      {{"encrypt", "-key-file", missing}, "-key-file: open " + missing + ": no such file or directory\n"},
      {{"encrypt", "-key-file", dir}, "-key-file: read " + dir + ": is a directory\n"},
      {{"encrypt", "-key-file", "/dev/null"}, "-key-file: read /dev/null: not a regular file or a pipe\n"},
      {{"encrypt", "-key", "k", "-value-file", missing},
       "-value-file: open " + missing + ": no such file or directory\n"},
      {{"encrypt", "-key", "k", "-value-file", big},
       "-value-file: read " + big + ": value larger than 1048576 bytes\n"},
      {{"encrypt", "-key-file", empty}, "required key\n"},
      {{"encrypt", "-key-file", Write("newline", "\n")}, "required key\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    auto r = Vaultine(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.args[0] == "encrypt" ? kEncryptHelp : kDecryptHelp);
  }
}

// Opening a FIFO for reading blocks until some process opens it for writing, and nothing here
// does, so without the signal the program would wait on.
TEST_F(VaultineFiles, ASignalEndsTheWaitForAFifo) {
  const std::string fifo = tmp_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    auto p = support::RunningProcess::Start(kBin, {"encrypt", "-key-file", fifo}, {}, "", std::chrono::seconds(30));
    // Gives the program time to start and reach the wait. Nothing confirms that it got there,
    // which is why two endings are accepted below.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p->Signal(sig);
    auto got = p->Wait();
    // The signal must have ended the run, not the limit of thirty seconds. Death by the signal
    // reads as 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.out, "");
    // Taken by the program (the failure record), or before it watched for
    // signals (their default action).
    if (got.exit_code != 128 + sig) {
      EXPECT_EQ(got.exit_code, 1);
      EXPECT_THAT(got.err, HasSubstr("msg=\"failed to encrypt\" err=\"-key-file: context canceled\""));
    }
  }
}

// A log line's message and err attribute, for comparing failure records.
struct Record {
  // msg keeps its quotation marks if it was logged with them, and rest is everything after it,
  // from err onwards.
  std::string level, msg, rest;
};
Record ParseRecord(const std::string& line) {
  // The message is either a quoted string, in which a backslash takes the next character with it
  // so that \" does not end the string, or a single bare word.
  static const std::regex kRe("time=\\S+ level=(\\S+) source=\\S+:[0-9]+ msg=(\"(?:[^\"\\\\]|\\\\.)*\"|\\S+) (.*)");
  std::smatch m;
  // A line of another shape comes back whole in rest, with level and msg empty, so the failing
  // comparisons show what was logged.
  if (!std::regex_match(line, m, kRe)) return {"", "", line};
  return {m[1], m[2], m[3]};
}

TEST(VaultineCrypt, BadValuesFailWithTheFormatError) {
  auto good = Vaultine({"encrypt", "-key", kPass, "-value", "secret"});
  auto good_cbc = Vaultine({"encrypt", "-algorithm", "AES128CBC", "-key", kPass, "-value", "secret"});
  ASSERT_EQ(good.exit_code, 0);
  ASSERT_EQ(good_cbc.exit_code, 0);
  // "secret" has six bytes, so the GCM value is 50 bytes, or 68 characters of base64, and the CBC
  // value is 32 bytes, or 44 characters. The cuts in the table rely on these lengths.
  const std::string gcm = good.out.substr(0, good.out.size() - 1);
  const std::string cbc = good_cbc.out.substr(0, good_cbc.out.size() - 1);
  auto b64 = server::lib::vaultine::EncodeBase64;
  struct Case {
    std::string algorithm, key, stretch, value, err;
  };
  // The first 32 characters of the GCM value decode to 24 bytes: enough for the salt of 16, too
  // few for the nonce, which ends at 28. Without its last 4 characters it decodes to 48 bytes, so
  // the tag no longer fits. The CBC value without its last character has 43, and the incomplete
  // group starts at byte 40. Twenty bytes after the salt header are no multiple of the 16-byte
  // block. A wrong passphrase and a stretch of 999 fail alike, as both derive another key.
  const Case cases[] = {
      {"AES256GCM", kPass, "1000", "", R"(err="malformed encrypted value: shorter than the salt")"},
      {"AES128CBC", kPass, "1000", "", R"(err="malformed encrypted value: shorter than the salt header")"},
      {"AES256GCM", kPass, "1000", gcm.substr(0, 32), R"(err="malformed encrypted value: shorter than the nonce")"},
      {"AES256GCM", kPass, "1000", gcm.substr(0, gcm.size() - 4),
       R"(err="failed to decrypt: cipher: message authentication failed")"},
      {"AES256GCM", kPass, "1000", "%%%%", R"(err="failed to decode base64: illegal base64 data at input byte 0")"},
      {"AES128CBC", kPass, "1000", cbc.substr(0, cbc.size() - 1),
       R"(err="failed to decode base64: illegal base64 data at input byte 40")"},
      {"AES128CBC", kPass, "1000", b64("Salted!!12345678" + std::string(16, 'x')),
       R"(err="malformed encrypted value: missing the \"Salted__\" header")"},
      {"AES128CBC", kPass, "1000", b64("Salted__12345678" + std::string(20, 'x')),
       R"(err="malformed encrypted value: ciphertext is not a block multiple")"},
      {"AES256GCM", "wrong", "1000", gcm, R"(err="failed to decrypt: cipher: message authentication failed")"},
      {"AES256GCM", kPass, "999", gcm, R"(err="failed to decrypt: cipher: message authentication failed")"},
      {"nope", kPass, "1000", gcm, R"(err="unknown algorithm: \"nope\"" algorithm=nope stretch=1000)"},
  };
  for (const auto& c : cases) {
    auto r = Vaultine({"decrypt", "-algorithm", c.algorithm, "-key", c.key, "-stretch", c.stretch, "-value", c.value});
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const Record rec = ParseRecord(lines[0]);
    EXPECT_EQ(rec.level, "ERROR");
    EXPECT_EQ(rec.msg, "\"failed to decrypt\"");
    EXPECT_THAT(rec.rest, ::testing::StartsWith(c.err));
    // The record repeats both settings as they were given, even an algorithm that does not exist.
    EXPECT_THAT(rec.rest, ::testing::EndsWith("algorithm=" + c.algorithm + " stretch=" + c.stretch));
    EXPECT_THAT(r.err, Not(HasSubstr(c.key)));
  }
  // A wrong key under CBC is caught only by the padding check, which a
  // random tail passes about once in 256 tries: either way no crash and
  // never the original text.
  auto r = Vaultine({"decrypt", "-algorithm", "AES128CBC", "-key", "wrong", "-value", cbc});
  // The two outcomes are spelled out because the salt is new on each run, so a wrong key may pass
  // the padding check in one run and fail it in the next.
  EXPECT_TRUE(r.exit_code == 1 || (r.exit_code == 0 && r.out != "secret\n"));
  auto enc = Vaultine({"encrypt", "-algorithm", "AES999", "-key", kPass, "-value", "secret"});
  EXPECT_EQ(enc.exit_code, 1);
  EXPECT_EQ(enc.out, "");
  EXPECT_THAT(enc.err, HasSubstr(R"(msg="failed to encrypt" err="unknown algorithm: \"AES999\"")"));
  // An encryption that fails must not log the plain text it was given.
  EXPECT_THAT(enc.err, Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace tests::vaultine
