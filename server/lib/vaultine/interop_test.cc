// "AES128CBC" at stretch 1 is the salted format of the `openssl enc`
// command: values must pass between the two in both directions.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "server/lib/vaultine/vaultine.h"
#include "tests/support/temp_dir.h"

namespace server::lib::vaultine {
namespace {

namespace fs = std::filesystem;

class OpenSSLInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The passphrase reaches openssl through its environment, never argv.
    setenv("VAULTINE_INTEROP_PASS", kPass, 1);
  }
  void TearDown() override { unsetenv("VAULTINE_INTEROP_PASS"); }

  void Write(const std::string& name, const std::string& data) { std::ofstream(dir_ / name, std::ios::binary) << data; }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs openssl enc on file `in` into file `out`; true on status 0.
  bool OpenSSLEnc(const std::string& args, const std::string& in, const std::string& out) {
    const std::string cmd = "openssl enc " + args + " -pass env:VAULTINE_INTEROP_PASS -in '" + (dir_ / in).string() +
                            "' -out '" + (dir_ / out).string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    const int rc = std::system(cmd.c_str());
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
  }

  static constexpr char kPass[] = "pass phrase with spaces";
  support::TempDir tmp_{"vaultine-interop"};
  const fs::path dir_ = tmp_.Path();
};

TEST_F(OpenSSLInterop, OpenSSLDecryptsOurValues) {
  for (const std::string plain : {"", "s3cret", "exactly16bytes!!", "a longer password, 40 bytes in all....."}) {
    auto value = Encrypt("AES128CBC", kPass, 1, plain);
    ASSERT_TRUE(value.has_value());
    // One line of Base64 however long, hence -A.
    Write("value.b64", *value + "\n");
    ASSERT_TRUE(OpenSSLEnc("-d -aes-128-cbc -md md5 -a -A", "value.b64", "plain.txt")) << plain;
    EXPECT_EQ(Read("plain.txt"), plain);
  }
}

TEST_F(OpenSSLInterop, WeDecryptOpenSSLValues) {
  for (const std::string& plain : std::vector<std::string>{"", "s3cret", "exactly16bytes!!", std::string(100, 'p')}) {
    Write("plain.txt", plain);
    // Without -A openssl wraps at 64 columns: the line breaks must be skipped.
    ASSERT_TRUE(OpenSSLEnc("-e -aes-128-cbc -md md5 -a", "plain.txt", "value.b64"));
    auto back = Decrypt("AES128CBC", kPass, 1, Read("value.b64"));
    ASSERT_TRUE(back.has_value()) << back.error().Text();
    EXPECT_EQ(*back, plain);
    // A wrong stretch derives another key; the padding check is all that can
    // notice, so either an error or a different text comes back.
    auto wrong = Decrypt("AES128CBC", kPass, 2, Read("value.b64"));
    EXPECT_TRUE(!wrong.has_value() || *wrong != plain);
  }
}

}  // namespace
}  // namespace server::lib::vaultine
