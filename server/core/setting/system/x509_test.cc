#include "server/core/setting/system/x509.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace server::core::setting::system {
namespace {

using ::testing::HasSubstr;

// Key pairs made by the openssl command in a scratch directory.
class KeyPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                    ("morva-keypair-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    for (const char* name : {"a", "b"}) {
      const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=sp -keyout " +
                              (*dir / (std::string(name) + ".key")).string() + " -out " +
                              (*dir / (std::string(name) + ".crt")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const std::string ec = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
                           (*dir / "ec.key").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(ec.c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir);
    delete dir;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(*dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::filesystem::path* dir;
};
std::filesystem::path* KeyPairTest::dir = nullptr;

TEST_F(KeyPairTest, MatchingMismatchedAndGarbage) {
  EXPECT_TRUE(CheckX509KeyPair(Read("a.crt"), Read("a.key")));
  EXPECT_TRUE(CheckX509KeyPair(Read("b.crt"), Read("b.key")));

  auto mismatch = CheckX509KeyPair(Read("a.crt"), Read("b.key"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().Text(), "failed to load x509 key pair: tls: private key does not match public key");
  auto other_kind = CheckX509KeyPair(Read("a.crt"), Read("ec.key"));
  ASSERT_FALSE(other_kind);
  EXPECT_EQ(other_kind.error().Text(), "failed to load x509 key pair: tls: private key does not match public key");

  struct Case {
    std::string cert, key, want;
  };
  const std::string key = Read("a.key");
  for (const Case& c : std::vector<Case>{
           {"", key, "tls: failed to find any PEM data in certificate input"},
           {"garbage", key, "tls: failed to find any PEM data in certificate input"},
           {key, key,
            "tls: failed to find \"CERTIFICATE\" PEM block in certificate input after skipping PEM blocks of the "
            "following types: [PRIVATE KEY]"},
           {Read("a.crt"), "", "tls: failed to find any PEM data in key input"},
           {Read("a.crt"), Read("a.crt"), "tls: found a certificate rather than a key in the PEM for the private key"},
           {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", key, "x509: malformed certificate"},
           {Read("a.crt"), "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
            "tls: failed to parse private key"},
       }) {
    auto r = CheckX509KeyPair(c.cert, c.key);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error().Text(), "failed to load x509 key pair: " + c.want);
    EXPECT_THAT(r.error().Text(), ::testing::Not(HasSubstr("BEGIN")));
  }
}

}  // namespace
}  // namespace server::core::setting::system
