#include "server/core/setting/system/string_array.h"

#include <gtest/gtest.h>

#include "server/core/setting/system/values_testing.h"

namespace server::core::setting::system {
namespace {

TEST(StringArray, DecodingAndForms) {
  StringArray list;
  EXPECT_EQ(DecodeError(R"(["a","b"])", list), "");
  EXPECT_EQ(list.String(), "[a,b]");
  EXPECT_EQ(DecodeError("null", list), "");
  EXPECT_EQ(base::json::Marshal(list, false), "[]");
  for (const char* bad : {R"("a")", "[1]", R"({"a":1})", "true"}) {
    StringArray v;
    EXPECT_EQ(DecodeError(bad, v), "should be an array of string") << bad;
  }
}

}  // namespace
}  // namespace server::core::setting::system
