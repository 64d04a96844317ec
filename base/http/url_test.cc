/*
 * Runs the three escaping functions over one shared table, so their differences show side by side,
 * and sorts host spellings into loopback and not.
 */
#include "base/http/url.h"

#include <gtest/gtest.h>

namespace base::http {
namespace {

TEST(URLTest, EscapesLikeNetURL) {
  struct Case {
    std::string in, segment, query, path;
  };
  // For "a/b;c,d?e" the segment and query forms escape all four separators, while the path form
  // turns "?" into %3F and keeps the rest.
  const Case cases[] = {
      {"abc-_.~XYZ09", "abc-_.~XYZ09", "abc-_.~XYZ09", "abc-_.~XYZ09"},
      {"a b", "a%20b", "a+b", "a%20b"},
      {"a/b;c,d?e", "a%2Fb%3Bc%2Cd%3Fe", "a%2Fb%3Bc%2Cd%3Fe", "a/b;c,d%3Fe"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40", "$&+:=@"},
      {"#%\"<>\\\n", "%23%25%22%3C%3E%5C%0A", "%23%25%22%3C%3E%5C%0A", "%23%25%22%3C%3E%5C%0A"},
      {"\xc3\xa9", "%C3%A9", "%C3%A9", "%C3%A9"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(PathEscape(tc.in), tc.segment) << tc.in;
    EXPECT_EQ(QueryEscape(tc.in), tc.query) << tc.in;
    EXPECT_EQ(EscapePath(tc.in), tc.path) << tc.in;
  }
}

TEST(URLTest, LoopbackHosts) {
  for (const char* h : {"localhost", "127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(IsLoopbackHost(h)) << h;
  }
  // Near misses: names match whole, and a mapped address counts by its IPv4 part.
  for (const char* h : {"localhost.", "sub.localhost", "0.0.0.0", "128.0.0.1", "::2", "::ffff:10.0.0.1", "example"}) {
    EXPECT_FALSE(IsLoopbackHost(h)) << h;
  }
}

}  // namespace
}  // namespace base::http
