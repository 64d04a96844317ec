/*
 * Pins whole header values, including padding, for ordinary, empty and non-ASCII credentials.
 */
#include "base/http/basic_auth.h"

#include <gtest/gtest.h>

namespace base::http {
namespace {

TEST(BasicAuthorization, EncodesUserColonPassword) {
  EXPECT_EQ(BasicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");  // RFC 7617
  // The colon alone is one byte, hence two padding signs.
  EXPECT_EQ(BasicAuthorization("", ""), "Basic Og==");
  EXPECT_EQ(BasicAuthorization("a:b", "p\xc3\xa9"), "Basic YTpiOnDDqQ==");  // bytes as given
}

}  // namespace
}  // namespace base::http
