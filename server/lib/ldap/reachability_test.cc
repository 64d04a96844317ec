// The reachability check against the real slapd of scripts/start-slapd.
#include "server/lib/ldap/reachability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/http/testing.h"
#include "server/lib/conv/conv.h"
#include "server/lib/ldap/slapd_testing.h"

namespace server::lib::ldap {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The wrapping that CheckReachability puts before a connection error. Tests match it as a prefix,
// or as part of the whole text where the reason is fixed.
const std::string kConnectPrefix =
    "cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance: failed to connect: ";
const std::string kBindPrefix =
    "cannot bind to the ldap server, use enabled=false when the ldap server is under maintenance: ";

// A configuration that connects and binds, from which tests change what they need. The same host
// is listed twice, so that work done per host shows up as two connections and two bind errors from
// one server.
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

  // Without a BindDN the check returns after connecting, so the empty password is not looked at.
  config::LDAP no_bind = Plain(slapd);
  no_bind.BindDN.clear();
  no_bind.BindPasswd = config::Secret();
  EXPECT_TRUE(CheckReachability(no_bind));
}

TEST(ReachabilityTest, WrongAndEmptyPasswordsFailForEveryHost) {
  MORVA_REQUIRE_SLAPD(slapd);
  // The wrong password goes to the server and comes back as result code 49, while the empty one is
  // refused in the client before any exchange. Both must be reported once per host, since a failed
  // bind does not stop the loop.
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
  // The first host connects and the second does not, which fails the check before a bind is tried
  // on either.
  c.Hosts = {slapd.host, "127.0.0.2"};  // slapd listens on 127.0.0.1 only
  auto r = CheckReachability(c);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Text(), StartsWith(kConnectPrefix));
  EXPECT_THAT(r.error().Text(), HasSubstr("Can't contact LDAP server"));
}

// With an empty host list neither loop in the check runs, so the unset password raises no error
// even though a BindDN is set.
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

  // This drops only the verification: the handshake still runs and the bind goes over TLS, as the
  // wrong password below shows by failing at the bind step.
  c.SecureSkip = true;
  auto skipped = CheckReachability(c);
  EXPECT_TRUE(skipped) << skipped.error().Text();

  c.BindPasswd = config::Secret("wrong");
  auto wrong = CheckReachability(c);
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().Text(), StartsWith(kBindPrefix));
}

// A server that accepts the connection and never says a word: the limit
// covers the TLS handshake of ldaps and the bind of ldap, and a cancelled
// context ends either wait at once.
TEST(ReachabilityTest, ASilentServerEndsAtTheLimitOrWithTheContext) {
  // Shared between the server's handler and the canceller thread below.
  std::atomic<int> accepted{0};
  base::http::testing::RawServer silent(
      [&](int fd) {
        ++accepted;
        base::http::testing::HoldSilently(fd);
      },
      "", true);
  const std::string unreachable = "LDAP Result Code -1 \"Can't contact LDAP server\": ";
  // ldaps stalls in the handshake, which belongs to connecting, so its text starts with the
  // connect prefix; ldap has no handshake and stalls in the bind.
  struct Case {
    std::string scheme;
    std::string text;  // after the reason of the wait's end
  };
  const std::vector<Case> cases = {
      {"ldaps", kConnectPrefix + unreachable + "TLS handshake: "},
      {"ldap", kBindPrefix + unreachable + "bind: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    config::LDAP cfg;
    cfg.Enabled = true;
    cfg.Scheme = c.scheme;
    cfg.Hosts = {"127.0.0.1"};
    cfg.Port = silent.Port();
    cfg.SecureSkip = true;
    cfg.BindDN = "cn=admin,dc=example,dc=com";
    cfg.BindPasswd = config::Secret("pw");
    // The limit runs out inside Guarded, whose watchdog shuts down the reading side of the socket
    // and supplies "i/o timeout" as the reason.
    auto limited = CheckReachability(cfg, std::chrono::seconds(1));
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error().Text(), c.text + "i/o timeout");

    // Cancelled while it waits, with a limit far away.
    const base::Context ctx = base::Context::WithCancel(base::Context::Background());
    // Taken before the second check starts, so the canceller can tell its connection from the one
    // made by the limited run.
    const int before = accepted;
    std::thread canceller([&] {
      while (accepted == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Acceptance can be seen before the client has left Dial. The pause lets it reach the
      // handshake or bind, since a cancel during the dial would give a text without that step's
      // name.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ctx.Cancel();
    });
    // A limit of 600 seconds keeps the deadline out of play, so the context is what ends this
    // wait; it is looked at about every 50 ms.
    auto cancelled = CheckReachability(cfg, std::chrono::seconds(600), ctx);
    // Joined before the assertion, because returning early with a joinable thread would terminate
    // the process.
    canceller.join();
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().Text(), c.text + "context canceled");
  }
}

// A port that never accepts (its queue is full): the connection attempt
// itself ends at the limit.
TEST(ReachabilityTest, AConnectionThatHangsEndsAtTheLimit) {
  // Exercises the poll loop in Dial, not Guarded: the connect stays in progress until the
  // deadline. No BindDN is needed, as the check does not get as far as binding.
  base::http::testing::FullListener unaccepting;
  config::LDAP cfg;
  cfg.Enabled = true;
  cfg.Scheme = "ldap";
  cfg.Hosts = {"127.0.0.1"};
  cfg.Port = unaccepting.Port();
  auto r = CheckReachability(cfg, std::chrono::seconds(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(),
            kConnectPrefix + "LDAP Result Code -1 \"Can't contact LDAP server\": connect: i/o timeout");
}

// The address and port work and only the scheme is wrong; Connect checks the URL before it dials,
// so the failure carries the connect prefix.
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
