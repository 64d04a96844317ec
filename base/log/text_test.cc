/*
 * Pins the exact text of log lines, the quoting rule and the level names. Most tests build
 * attributes, pass them through TextLine, which logs one record with a fixed time and no source,
 * and compare the whole line. Captured supplies the handler options and collects what the handler
 * sends to its sink.
 */
#include "base/log/text.h"

#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "base/json/tree.h"
#include "base/log/log.h"

namespace base::log {
namespace {

// 2026-12-15T06:35:15.123456789+09:00
Time FixedTime() { return Time{1797284115, 123456789, 9 * 3600}; }

// The sink made by Options keeps a pointer to this object, so the object must stay in place for as
// long as the handler is used.
struct Captured {
  std::string lines;
  HandlerOptions Options(bool add_source = true) {
    HandlerOptions o;
    o.add_source = add_source;
    // Appends, so that a handler writing twice for one record would fail the comparison.
    o.sink = [this](std::string_view line) { lines += line; };
    return o;
  }
};

// The path is spelled out and not taken from loc, so the comparison also checks that SourceFile
// cuts the build prefix.
std::string Where(const std::source_location& loc) { return "base/log/text_test.cc:" + std::to_string(loc.line()); }

// Leaves the level at the record's default, which the expected lines show as INFO.
std::string TextLine(std::vector<Attr> attrs) {
  Captured c;
  Record r;
  r.time = FixedTime();
  r.message = "m";
  r.attrs = std::move(attrs);
  NewTextHandler(c.Options(false))->Handle(r);
  return c.lines;
}

TEST(LogTextTest, LineWithEveryValueKind) {
  Captured c;
  Record r;
  r.time = FixedTime();
  r.level = Level::kInfo;
  r.source = std::source_location::current();
  r.message = "hello world";
  // Covers the kinds other than groups, with strings in plain, quoted and empty form. The value of
  // "u" is 2^64-1, which does not fit int64_t, so a signed conversion on the way would change the
  // digits.
  r.attrs = {{"s", "plain"},
             {"q", "a b"},
             {"i", -3},
             {"u", uint64_t{18446744073709551615u}},
             {"f", 1.5},
             {"big", 1e21},
             {"b", true},
             {"d", Duration(std::chrono::seconds(90))},
             {"t", FixedTime()},
             {"err", base::Error("failed to x: boom")},
             {"any", json::FromTree({{"a", 1}})},
             {"empty", ""}};
  NewTextHandler(c.Options())->Handle(r);
  EXPECT_EQ(c.lines, "time=2026-12-15T06:35:15.123+09:00 level=INFO source=" + Where(r.source) +
                         " msg=\"hello world\" s=plain q=\"a b\" i=-3 u=18446744073709551615 f=1.5"
                         " big=1e+21 b=true d=1m30s t=2026-12-15T06:35:15.123+09:00"
                         " err=\"failed to x: boom\" any=\"{\\\"a\\\":1}\" empty=\"\"\n");
}

// The record's time is not set, so the separator before "level=" must vanish along with it.
TEST(LogTextTest, ZeroTimeAndNoSourceAreLeftOut) {
  Captured c;
  Record r;
  r.level = Level::kError;
  r.message = "x";
  NewTextHandler(c.Options(false))->Handle(r);
  EXPECT_EQ(c.lines, "level=ERROR msg=x\n");
}

TEST(LogTextTest, NeedsQuoting) {
  struct Case {
    std::string s;
    bool quote;
  };
  // "\xff" cannot start a rune and "\xc3" is a lead byte with nothing after it, so both count as
  // invalid UTF-8. The accented and Japanese letters are valid and printable and stay bare.
  const Case cases[] = {
      {"", true},
      {"abc", false},
      {"a b", true},
      {"a=b", true},
      {"a\"b", true},
      {"a\\b", false},
      {"a\tb", true},
      {"a\nb", true},
      {"\x7f", false},
      {"caf\xc3\xa9", false},
      {"\xe6\x97\xa5", false},  // 日
      {"\xff", true},
      {"\xc3", true},
      {"\xc2\xa0", true},      // NBSP
      {"\xe2\x80\xa8", true},  // U+2028
      {"\xe2\x80\x8b", true},  // zero-width space
      {"\xef\xbf\xbd", true},  // U+FFFD itself
      {"\xed\xa0\x80", true},  // a surrogate
      {"/p/f.cc:12", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsQuoting(c.s), c.quote) << "\"" << c.s << "\"";
}

TEST(LogTextTest, KeysAreQuotedByTheSameRule) {
  EXPECT_EQ(TextLine({{"a b", 1}, {"k=", "v"}, {"\xff", "\xff"}}),
            "time=2026-12-15T06:35:15.123+09:00 level=INFO msg=m \"a b\"=1 \"k=\"=v \"\\xff\"=\"\\xff\"\n");
}

// "none" flattens to no output. In "only_empty" the member "e" is already dropped when the outer
// group becomes a Value, so that group has nothing left to write either.
TEST(LogTextTest, GroupsAreFlattenedWithDottedKeys) {
  const std::string line = TextLine({
      {"rabbitmq", Value::Group{{"Host", "h"}, {"Port", 5672}, {"tls", Value::Group{{"on", false}}}}},
      {"none", Value::Group{}},
      {"", Value::Group{{"inline", 1}}},
      {"a b", Value::Group{{"k", "v"}}},
      {"only_empty", Value::Group{{"e", Value::Group{}}}},
  });
  EXPECT_EQ(line,
            "time=2026-12-15T06:35:15.123+09:00 level=INFO msg=m rabbitmq.Host=h rabbitmq.Port=5672"
            " rabbitmq.tls.on=false inline=1 \"a b.k\"=v\n");
}

struct FakeSecret {
  std::string value;
  Value LogValue() const { return "***"; }
};

struct FakeSettings {
  std::string user;
  FakeSecret password;
  // The password goes in as a FakeSecret, so its own LogValue replaces it. Passing password.value
  // here would put the plain text in the line.
  Value LogValue() const { return Value::Group{{"user", user}, {"password", password}}; }
};

TEST(LogTextTest, LogValueHidesSecrets) {
  const std::string line =
      TextLine({{"pw", FakeSecret{"hunter2"}}, {"settings", FakeSettings{"u", FakeSecret{"hunter2"}}}});
  EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  EXPECT_EQ(line,
            "time=2026-12-15T06:35:15.123+09:00 level=INFO msg=m pw=*** settings.user=u"
            " settings.password=***\n");
}

TEST(LogTextTest, LevelNames) {
  // A level between two names is written as its distance from the name below: -1 is 3 above DEBUG
  // (-4), hence DEBUG+3. Below DEBUG the distance turns negative, so -5 is DEBUG-1.
  const std::pair<int, std::string> cases[] = {{-4, "DEBUG"}, {-5, "DEBUG-1"}, {-3, "DEBUG+1"},
                                               {0, "INFO"},   {2, "INFO+2"},   {-1, "DEBUG+3"},
                                               {4, "WARN"},   {8, "ERROR"},    {12, "ERROR+4"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(LevelName(static_cast<Level>(level)), name);
}

}  // namespace
}  // namespace base::log
