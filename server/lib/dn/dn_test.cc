/*
 * Runs tables of names through ParseDN and CanonicalDN. Accepted inputs are compared with their
 * expected canonical text, which is then parsed and written again to show that it is stable;
 * malformed inputs must fail with a non-empty message.
 */
#include "server/lib/dn/dn.h"

#include <gtest/gtest.h>

namespace server::lib::dn {
namespace {

TEST(ParseDN, CanonicalForm) {
  // C++ and DN escapes stack in this table: \\20 in the source is \20 in the name, a single space
  // byte, which is written back as an escaped space.
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"UID=user1, OU=People, DC=Example, DC=com", "uid=user1,ou=People,dc=Example,dc=com"},
      {"cn=a;dc=b", "cn=a,dc=b"},
      {"  cn  =  spaced value  ,dc=x", "cn=spaced value,dc=x"},
      {"cn=Ünïcode", "cn=\\c3\\9cn\\c3\\afcode"},
      {"sn=b+CN=a,dc=x", "cn=a+sn=b,dc=x"},
      {"cn=\\#hash", "cn=\\#hash"},
      {"cn=a\\#b", "cn=a#b"},
      {"cn=\\ lead and trail\\ ", "cn=\\ lead and trail\\ "},
      {"cn=x\\20", "cn=x\\ "},
      {"cn=a\\2Cb\\+c\\;d\\<e\\>f\\\"g\\\\h", "cn=a\\,b\\+c\\;d\\<e\\>f\\\"g\\\\h"},
      {"cn=a=b", "cn=a=b"},
      {"cn=tab\\09", "cn=tab\\09"},
      {"cn=\\7f", "cn=\\7f"},
      {"cn=", "cn="},
      {"1.2.3=x", "1.2.3=x"},
      {"cn=#04024869", "cn=Hi"},  // BER OCTET STRING "Hi"
      {"cn=#0403c3a9e9,dc=x", "cn=\\c3\\a9\\e9,dc=x"},
  };
  for (const auto& c : cases) {
    auto dn = ParseDN(c.in);
    ASSERT_TRUE(dn) << c.in << ": " << dn.error().Text();
    const std::string text = CanonicalDN(*dn);
    EXPECT_EQ(text, c.want) << c.in;
    // The canonical text reads back to itself.
    auto again = ParseDN(text);
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(CanonicalDN(*again), text);
  }
}

TEST(ParseDN, RejectsMalformedNames) {
  // Several entries are near misses: #0402aa declares two content bytes but holds one, #04 has no
  // length byte, and \zz is neither a special character nor hex.
  for (std::string bad : {"not a DN", "cn=a,", "cn=a+", ",cn=a", "=a", "cn", "c n=a", "cn=a\\zz", "cn=a\\", "cn=#zz",
                          "cn=#0402aa", "cn=#04", "cn=a,,dc=b"}) {
    auto dn = ParseDN(bad);
    ASSERT_FALSE(dn) << bad;
    EXPECT_FALSE(dn.error().Text().empty()) << bad;
  }
}

}  // namespace
}  // namespace server::lib::dn
