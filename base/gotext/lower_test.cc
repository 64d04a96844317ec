#include "base/gotext/lower.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ToLower, FoldsLikeGo) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"CN=Foo", "cn=foo"},
      {"OU=ÄÖÜ,CN=ΣΑΣ", "ou=äöü,cn=σασ"},
      {"ÉCOLE", "école"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},  // no final-sigma rule, like unicode.ToLower
      {"KELVIN\u212A", "kelvink"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // invalid UTF-8 becomes U+FFFD
      {"日本", "日本"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLower(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace base
