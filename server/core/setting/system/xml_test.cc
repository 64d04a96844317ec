#include "server/core/setting/system/xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/core/setting/system/values_testing.h"

namespace server::core::setting::system {
namespace {

using ::testing::StartsWith;

TEST(XML, CheckedAsFarAsItsFirstElement) {
  for (const char* good :
       {R"("")", R"("<a><b/></a>")", R"("<?xml version=\"1.0\"?>\n<a x=\"1\">t</a>")", R"("<a/>trailing <junk")"}) {
    XML x;
    EXPECT_EQ(DecodeError(good, x), "") << good;
  }
  XML x;
  EXPECT_THAT(DecodeError(R"("<a><b></a>")", x), StartsWith("not a valid xml syntax: XML syntax error on line 1: "));
  EXPECT_THAT(DecodeError(R"("<a>\n<b>")", x), StartsWith("not a valid xml syntax: XML syntax error on line 2"));
  EXPECT_THAT(DecodeError(R"("not xml")", x), StartsWith("not a valid xml syntax: "));
  EXPECT_EQ(DecodeError("[]", x), "should be a string");
}

}  // namespace
}  // namespace server::core::setting::system
