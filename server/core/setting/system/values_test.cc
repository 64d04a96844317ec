#include "server/core/setting/system/values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace server::core::setting::system {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Values {
  StringArray list;
  URL url;
  XML xml;
  MailTemplate mail;
  static const base::json::Fields<Values>& JsonFields() {
    static const base::json::Fields<Values> f(
        "system.Values",
        {{"list", &Values::list}, {"url", &Values::url}, {"xml", &Values::xml}, {"mail", &Values::mail}});
    return f;
  }
};

// Decodes {"<key>": <value>} and returns the error text ("" on success).
std::string DecodeError(const std::string& key, const std::string& value, Values* out = nullptr) {
  Values v;
  v.mail = *MailTemplate::Make("Subject: x\n\nbody");
  auto r = base::json::Unmarshal("{\"" + key + "\":" + value + "}", v);
  if (out) *out = v;
  return r ? "" : r.error().Text();
}

TEST(ValuesTest, StringArrayDecodingAndForms) {
  Values v;
  EXPECT_EQ(DecodeError("list", R"(["a","b"])", &v), "");
  EXPECT_EQ(v.list.String(), "[a,b]");
  EXPECT_EQ(DecodeError("list", "null", &v), "");
  EXPECT_EQ(base::json::Marshal(v.list, false), "[]");
  for (const char* bad : {R"("a")", "[1]", R"({"a":1})", "true"}) {
    EXPECT_EQ(DecodeError("list", bad), "should be an array of string") << bad;
  }
}

TEST(ValuesTest, URLsAreParsedLeniently) {
  for (const char* good : {R"("")", R"("https://idp.example.com/metadata")", R"("relative/path")", R"("word")",
                           R"("http://[::1]:8080/x?q=1#f")", R"("mailto:a@b")"}) {
    EXPECT_EQ(DecodeError("url", good), "") << good;
  }
  for (const char* bad :
       {R"(":nothing")", R"("http://host:port/")", R"("a%zzb")", R"("bad\u0001url")", R"("http://[::1/")"}) {
    EXPECT_EQ(DecodeError("url", bad), "not a valid url") << bad;
  }
  EXPECT_EQ(DecodeError("url", "3"), "should be a string");
  EXPECT_EQ(URL("http://h:1/p").ToValue()->host, "h:1");
  EXPECT_FALSE(URL(":x").ToValue());
}

TEST(ValuesTest, XMLIsCheckedAsFarAsItsFirstElement) {
  for (const char* good :
       {R"("")", R"("<a><b/></a>")", R"("<?xml version=\"1.0\"?>\n<a x=\"1\">t</a>")", R"("<a/>trailing <junk")"}) {
    EXPECT_EQ(DecodeError("xml", good), "") << good;
  }
  EXPECT_THAT(DecodeError("xml", R"("<a><b></a>")"),
              StartsWith("not a valid xml syntax: XML syntax error on line 1: "));
  EXPECT_THAT(DecodeError("xml", R"("<a>\n<b>")"), StartsWith("not a valid xml syntax: XML syntax error on line 2"));
  EXPECT_THAT(DecodeError("xml", R"("not xml")"), StartsWith("not a valid xml syntax: "));
  EXPECT_EQ(DecodeError("xml", "[]"), "should be a string");
}

TEST(ValuesTest, MailTemplatesReadAsMessages) {
  Values v;
  EXPECT_EQ(
      DecodeError("mail", R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")", &v),
      "");
  ASSERT_EQ(v.mail.Message.Header.size(), 2u);
  EXPECT_EQ(v.mail.Message.Header[1], (std::pair<std::string, std::string>("Subject", "Reset continued")));
  EXPECT_EQ(v.mail.MessageBody, "Hello {{.Name}}\n");
  EXPECT_EQ(base::json::Marshal(v.mail, false),
            R"("From: a@example.com\r\nSubject: Reset\r\n  continued\r\n\r\nHello {{.Name}}\n")");

  const std::string prefix = "failed to make the mail template: failed to read the mail message template: ";
  EXPECT_EQ(DecodeError("mail", R"("")"), prefix + "EOF");
  EXPECT_EQ(DecodeError("mail", R"("no colon here\n\nbody")"), prefix + "malformed MIME header line: no colon here");
  EXPECT_EQ(DecodeError("mail", R"(" leading: space\n\n")"),
            prefix + "malformed MIME header initial line:  leading: space");
  EXPECT_EQ(DecodeError("mail", "1"), "should be a string");
}

TEST(ValuesTest, LowerCasingCoversUnicode) {
  EXPECT_EQ(ToLower("DC=Example,DC=Com"), "dc=example,dc=com");
  EXPECT_EQ(ToLower("OU=ÄÖÜ,CN=ΣΑΣ"), "ou=äöü,cn=σασ");
  EXPECT_EQ(ToLower("x\xff"), "x\xef\xbf\xbd");  // an invalid byte becomes U+FFFD
}

TEST(ValuesTest, CIDRRanges) {
  for (const char* good : {"10.0.0.0/8", "192.168.1.1/32", "0.0.0.0/0", "::1/128", "fd00::/8"}) {
    EXPECT_TRUE(ParseCIDR(good)) << good;
  }
  for (const char* bad :
       {"bad", "10.0.0.0", "10.0.0.0/33", "10.0.0/8", "::1/129", "10.0.0.0/08", "10.0.0.0/", " 10.0.0.0/8"}) {
    auto r = ParseCIDR(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Text(), std::string("invalid CIDR address: ") + bad);
  }
}

// Key pairs made by the openssl command in a scratch directory.
class KeyPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("morva-keypair-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    for (const char* name : {"a", "b"}) {
      const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=sp -keyout " +
                              (*dir_ / (std::string(name) + ".key")).string() + " -out " +
                              (*dir_ / (std::string(name) + ".crt")).string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const std::string ec = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
                           (*dir_ / "ec.key").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(ec.c_str()), 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(*dir_ / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::filesystem::path* dir_;
};
std::filesystem::path* KeyPairTest::dir_ = nullptr;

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
