#include "server/core/setting/system/string_array.h"

#include <gtest/gtest.h>

namespace server::core::setting::system {
namespace {

// Decodes `json` into `out` and returns the error text ("" on success).
template <class T>
std::string DecodeError(const std::string& json, T& out) {
  auto r = base::json::Unmarshal(json, out);
  return r ? "" : r.error().Text();
}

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
