#include "server/api/handler/dn.h"

#include <gtest/gtest.h>

namespace server::api::handler {
namespace {

TEST(DNParameter, CanonicalForm) {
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
    DNParameter p;
    auto r = p.Parse(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().Text();
    EXPECT_EQ(p.String(), c.want) << c.in;
    // The canonical text reads back to itself.
    DNParameter again;
    ASSERT_TRUE(again.Parse(p.String())) << p.String();
    EXPECT_EQ(again.String(), p.String());
  }
}

TEST(DNParameter, RejectsMalformedNames) {
  for (std::string bad : {"not a DN", "cn=a,", "cn=a+", ",cn=a", "=a", "cn", "c n=a", "cn=a\\zz", "cn=a\\", "cn=#zz",
                          "cn=#0402aa", "cn=#04", "cn=a,,dc=b"}) {
    DNParameter p;
    ASSERT_TRUE(p.Parse("cn=kept"));
    EXPECT_FALSE(p.Parse(bad)) << bad;
    EXPECT_EQ(p.String(), "cn=kept") << bad;  // left unchanged
  }
}

TEST(DNParameter, JsonForms) {
  struct Holder {
    DNParameter dn;
    static const base::json::Fields<Holder>& JsonFields() {
      static const base::json::Fields<Holder> f("t.Holder", {{"dn", &Holder::dn}});
      return f;
    }
  };
  Holder h;
  EXPECT_EQ(base::json::Marshal(h, true), R"({"dn":""})");
  auto r = base::json::Unmarshal(R"({"dn":5})", h);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "dn should be a string");
  ASSERT_TRUE(base::json::Unmarshal(R"({"dn":"CN=<x>"})", h));
  EXPECT_EQ(base::json::Marshal(h, true), R"({"dn":"cn=\\\u003cx\\\u003e"})");
  ASSERT_TRUE(base::json::Unmarshal(R"({"dn":null})", h));
  EXPECT_EQ(h.dn.String(), "");
}

}  // namespace
}  // namespace server::api::handler
