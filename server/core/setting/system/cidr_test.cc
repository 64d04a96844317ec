/*
 * Runs ParseCIDR over accepted and refused ranges and checks the error text of each refusal.
 */
#include "server/core/setting/system/cidr.h"

#include <gtest/gtest.h>

#include <string>

namespace server::core::setting::system {
namespace {

TEST(ParseCIDR, Ranges) {
  for (const char* good : {"10.0.0.0/8", "192.168.1.1/32", "0.0.0.0/0", "::1/128", "fd00::/8"}) {
    EXPECT_TRUE(ParseCIDR(good)) << good;
  }
  // Among them, 33 and 129 are one above the IPv4 and IPv6 limits, and 08 has a leading zero.
  for (const char* bad :
       {"bad", "10.0.0.0", "10.0.0.0/33", "10.0.0/8", "::1/129", "10.0.0.0/08", "10.0.0.0/", " 10.0.0.0/8"}) {
    auto r = ParseCIDR(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Text(), std::string("invalid CIDR address: ") + bad);
  }
}

}  // namespace
}  // namespace server::core::setting::system
