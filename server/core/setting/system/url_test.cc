#include "server/core/setting/system/url.h"

#include <gtest/gtest.h>

#include "server/core/setting/system/values_testing.h"

namespace server::core::setting::system {
namespace {

TEST(URL, ParsedLeniently) {
  for (const char* good : {R"("")", R"("https://idp.example.com/metadata")", R"("relative/path")", R"("word")",
                           R"("http://[::1]:8080/x?q=1#f")", R"("mailto:a@b")"}) {
    URL u;
    EXPECT_EQ(DecodeError(good, u), "") << good;
  }
  for (const char* bad :
       {R"(":nothing")", R"("http://host:port/")", R"("a%zzb")", R"("bad\u0001url")", R"("http://[::1/")"}) {
    URL u;
    EXPECT_EQ(DecodeError(bad, u), "not a valid url") << bad;
  }
  URL u;
  EXPECT_EQ(DecodeError("3", u), "should be a string");
  EXPECT_EQ(URL("http://h:1/p").ToValue()->host, "h:1");
  EXPECT_FALSE(URL(":x").ToValue());
}

}  // namespace
}  // namespace server::core::setting::system
