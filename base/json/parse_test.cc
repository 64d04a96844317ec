/*
 * Pins down the parser's grammar, error texts and decoded tree. The first two tests run each input
 * through both Parse and Check, so the two must accept and refuse alike, and a refusal must carry
 * the same text. The others look at what Parse alone does: its depth limit, member order, number
 * literals and unescaped strings. ASSERT comes before each use of a result, because a failed parse
 * has no value to read and a good one has no error.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json/json.h"

namespace base::json {
namespace {

struct SyntaxCase {
  std::string in;
  std::string err;
};

TEST(JsonParse, SyntaxErrorsAsGo) {
  // Input that stops inside a word, number or escape is reported as if a space followed: tru fails
  // on ' ' where 'e' is expected. Where a space would be legal the text is merely incomplete, so
  // [1 and an unclosed "abc both give the unexpected end text. A leading zero is a complete
  // number, which is why 01 fails on '1' after the top-level value.
  const SyntaxCase cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"'", "invalid character '\\'' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"\xff", "invalid character '\xc3\xbf' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"{}}", "invalid character '}' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,", "invalid character ',' looking for beginning of value"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"[\"\\", "invalid character ' ' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"\\u12", "invalid character ' ' in \\u hexadecimal character escape"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"[nul]", "invalid character ']' in literal null (expecting 'l')"},
      {"-", "invalid character ' ' in numeric literal"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"[1e+]", "invalid character ']' in exponent of numeric literal"},
      {"[", "unexpected end of JSON input"},
      {"[1", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.in);
    ASSERT_FALSE(parsed) << c.in;
    EXPECT_EQ(parsed.error().Text(), c.err) << c.in;
    auto checked = Check(c.in);
    ASSERT_FALSE(checked) << c.in;
    EXPECT_EQ(checked.error().Text(), c.err) << c.in;
  }
}

TEST(JsonParse, ValidDocuments) {
  // The last input holds a byte that is not valid UTF-8. That is no syntax error: such bytes are
  // replaced when the string is unescaped.
  for (const char* in : {"0", "-0", "-1.5e+10", "1E-2", "true", "null", "\"\"", " [ ] ", "{}\n",
                         "{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\\/\"}", "\"\xff\""}) {
    EXPECT_TRUE(Parse(in)) << in;
    EXPECT_TRUE(Check(in)) << in;
  }
}

TEST(JsonParse, NestingLimitIsGos) {
  // Ten thousand open arrays are still accepted. With one more, the error names the opening
  // bracket that crosses the limit.
  const std::string ok = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_TRUE(Parse(ok));
  const std::string deep = std::string(10001, '[') + std::string(10001, ']');
  auto r = Parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "invalid character '[' exceeded max depth");
}

TEST(JsonParse, KeepsMembersInOrderWithDuplicates) {
  auto n = Parse(R"({"b":1,"a":[true,"x"],"b":2.50})");
  ASSERT_TRUE(n);
  ASSERT_EQ(n->kind, Node::Kind::kObject);
  // The second b does not replace the first: both stay, at indexes 0 and 2.
  ASSERT_EQ(n->members.size(), 3u);
  EXPECT_EQ(n->members[0].first, "b");
  EXPECT_EQ(n->members[1].first, "a");
  EXPECT_EQ(n->members[2].second.text, "2.50");  // the literal as written
  const Node& a = n->members[1].second;
  ASSERT_EQ(a.elements.size(), 2u);
  EXPECT_TRUE(a.elements[0].boolean);
  EXPECT_EQ(a.elements[1].text, "x");
}

TEST(JsonParse, UnescapesStringsAsGo) {
  struct Case {
    std::string in, want;
  };
  // A high and a low surrogate escape join into one character: d83d and de00 give U+1F600, four
  // bytes in UTF-8. A surrogate without its partner, or a pair in the wrong order, gives one
  // U+FFFD per escape, and what follows is still decoded. Raw invalid bytes are replaced one by
  // one, so the three bytes of an encoded surrogate give three U+FFFD.
  const Case cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\ud83d")", "\xef\xbf\xbd"},
      {R"("\ud83dx")", "\xef\xbf\xbdx"},
      {R"("\ud83d\u0041")",
       "\xef\xbf\xbd"
       "A"},
      {R"("\ude00\ud83d")", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"a\xffz\"", "a\xef\xbf\xbdz"},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
  };
  for (const auto& c : cases) {
    auto n = Parse(c.in);
    ASSERT_TRUE(n) << c.in;
    EXPECT_EQ(n->text, c.want) << c.in;
    // The literal as written is what an UnmarshalJSON method sees.
    EXPECT_EQ(n->Literal(), c.in) << c.in;
  }
}

}  // namespace
}  // namespace base::json
