/*
 * Runs Indent over a table of valid documents, comparing the output byte for byte, and over two
 * invalid ones, comparing the error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json/json.h"

namespace base::json {
namespace {

TEST(JsonIndent, LaysOutAsGo) {
  struct Case {
    std::string in, prefix, indent, want;
  };
  // In "  [ ]  \n" depth is still 0 at the inner space; only the pending need_indent keeps the
  // loop from stopping there.
  const Case cases[] = {
      {"{\"a\":[1,2],\"b\":{},\"c\":[],\"d\":{\"e\":null}}\n", "", "  ",
       "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": [],\n  \"d\": {\n    \"e\": null\n  }\n}\n"},
      {"[1]", ">", "\t", "[\n>\t1\n>]"},
      {"  [ ]  \n", "", "  ", "[]  \n"},
      {" { \"k\" : \"x,{[:\\\"}\" } ", "", " ", "{\n \"k\": \"x,{[:\\\"}\"\n} "},
      {"[[],[[]],{}]", "", "  ", "[\n  [],\n  [\n    []\n  ],\n  {}\n]"},
      {"\t-1.5e3 ", "", "  ", "-1.5e3 "},
  };
  for (const auto& c : cases) {
    auto out = Indent(c.in, c.prefix, c.indent);
    // Must stop the test on failure, since the next line dereferences out.
    ASSERT_TRUE(out) << c.in;
    EXPECT_EQ(*out, c.want) << c.in;
  }
}

TEST(JsonIndent, RefusesInvalidInput) {
  auto out = Indent("{\"a\":1", "", "  ");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Text(), "unexpected end of JSON input");
  // Check rejects the x up front; the layout loop alone would copy it as trailing text.
  out = Indent("{} x", "", "  ");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Text(), "invalid character 'x' after top-level value");
}

}  // namespace
}  // namespace base::json
