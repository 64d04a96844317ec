// The reachability check against the real slapd of scripts/start-slapd.
#include "server/lib/ldap/reachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/lib/conv/conv.h"
#include "server/lib/ldap/slapd_testing.h"

namespace server::lib::ldap {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kConnectPrefix =
    "cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance: failed to connect: ";
const std::string kBindPrefix =
    "cannot bind to the ldap server, use enabled=false when the ldap server is under maintenance: ";

config::LDAP Plain(const testing::Slapd& s) {
  config::LDAP c;
  c.Enabled = true;
  c.Scheme = "ldap";
  c.Hosts = {s.host, s.host};
  c.Port = s.ldap_port;
  c.BindDN = s.bind_dn;
  c.BindPasswd = config::Secret(s.bind_password);
  return c;
}

TEST(ReachabilityTest, BindsOnEveryHost) {
  MORVA_REQUIRE_SLAPD(slapd);
  auto r = CheckReachability(Plain(slapd));
  EXPECT_TRUE(r) << r.error().Text();

  config::LDAP no_bind = Plain(slapd);
  no_bind.BindDN.clear();
  no_bind.BindPasswd = config::Secret();
  EXPECT_TRUE(CheckReachability(no_bind));
}

TEST(ReachabilityTest, WrongAndEmptyPasswordsFailForEveryHost) {
  MORVA_REQUIRE_SLAPD(slapd);
  for (const std::string& password : {std::string("wrong"), std::string()}) {
    config::LDAP c = Plain(slapd);
    c.BindPasswd = config::Secret(password);
    auto r = CheckReachability(c);
    ASSERT_FALSE(r);
    auto members = conv::Unwrap(r.error());
    ASSERT_EQ(members.size(), 2u) << r.error().Text();
    for (const auto& m : members) {
      EXPECT_THAT(m.Text(), StartsWith(kBindPrefix));
      if (password.empty()) {
        EXPECT_EQ(m.Text(), kBindPrefix + "ldap: empty password not allowed by the client");
      } else {
        EXPECT_THAT(m.Text(), HasSubstr("LDAP Result Code 49 \"Invalid credentials\""));
      }
    }
    EXPECT_THAT(r.error().Text(), ::testing::Not(HasSubstr(slapd.bind_password)));
  }
}

TEST(ReachabilityTest, AnUnreachableHostEndsTheCheck) {
  MORVA_REQUIRE_SLAPD(slapd);
  config::LDAP c = Plain(slapd);
  c.Hosts = {slapd.host, "127.0.0.2"};  // slapd listens on 127.0.0.1 only
  auto r = CheckReachability(c);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Text(), StartsWith(kConnectPrefix));
  EXPECT_THAT(r.error().Text(), HasSubstr("Can't contact LDAP server"));
}

TEST(ReachabilityTest, NoHostsPassWithoutConnecting) {
  config::LDAP c;
  c.Enabled = true;
  c.Scheme = "ldap";
  c.Port = 1;
  c.BindDN = "cn=admin,dc=example,dc=com";
  EXPECT_TRUE(CheckReachability(c));
}

TEST(ReachabilityTest, LdapsVerifiesTheCertificateUnlessSecureSkip) {
  MORVA_REQUIRE_SLAPD(slapd);
  config::LDAP c = Plain(slapd);
  c.Scheme = "ldaps";
  c.Port = slapd.ldaps_port;
  c.Hosts = {slapd.host};

  auto verified = CheckReachability(c);
  ASSERT_FALSE(verified);  // the certificate is self-signed
  EXPECT_THAT(verified.error().Text(), StartsWith(kConnectPrefix));

  c.SecureSkip = true;
  auto skipped = CheckReachability(c);
  EXPECT_TRUE(skipped) << skipped.error().Text();

  c.BindPasswd = config::Secret("wrong");
  auto wrong = CheckReachability(c);
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().Text(), StartsWith(kBindPrefix));
}

TEST(ReachabilityTest, AnUnknownSchemeCannotConnect) {
  MORVA_REQUIRE_SLAPD(slapd);
  config::LDAP c = Plain(slapd);
  c.Scheme = "http";
  auto r = CheckReachability(c);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Text(), StartsWith(kConnectPrefix));
}

}  // namespace
}  // namespace server::lib::ldap
