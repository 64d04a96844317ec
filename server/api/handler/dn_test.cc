/*
 * Checks that a DNParameter holds canonical text, keeps it through a failed parse, and follows the
 * same rules when read from JSON.
 */
#include "server/api/handler/dn.h"

#include <gtest/gtest.h>

namespace server::api::handler {
namespace {

TEST(DNParameter, KeepsTheCanonicalTextAndSurvivesAFailedParse) {
  DNParameter p;
  ASSERT_TRUE(p.Parse("UID=user1, OU=People"));
  EXPECT_EQ(p.String(), "uid=user1,ou=People");
  ASSERT_TRUE(p.Parsed());
  EXPECT_EQ(p.Parsed()->rd_ns.size(), 2u);
  // The trailing comma promises another RDN that does not come.
  EXPECT_FALSE(p.Parse("cn=a,"));
  EXPECT_EQ(p.String(), "uid=user1,ou=People");  // left unchanged
  EXPECT_EQ(p.Parsed()->rd_ns.size(), 2u);
}

TEST(DNParameter, JsonForms) {
  struct Holder {
    DNParameter dn;
    static const base::json::Fields<Holder>& JsonFields() {
      static const base::json::Fields<Holder> kFields("t.Holder", {{"dn", &Holder::dn}});
      return kFields;
    }
  };
  Holder h;
  EXPECT_EQ(base::json::Marshal(h, true), R"({"dn":""})");
  auto r = base::json::Unmarshal(R"({"dn":5})", h);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "dn should be a string");
  ASSERT_TRUE(base::json::Unmarshal(R"({"dn":"CN=<x>"})", h));
  EXPECT_EQ(base::json::Marshal(h, true), R"({"dn":"cn=\\\u003cx\\\u003e"})");
  // Null replaces the DN decoded just before.
  ASSERT_TRUE(base::json::Unmarshal(R"({"dn":null})", h));
  EXPECT_EQ(h.dn.String(), "");
}

}  // namespace
}  // namespace server::api::handler
