/*
 * Pins down the JSON form of log records, mostly byte for byte. Records are filled in by hand with
 * a fixed time and handed to a fresh JSON handler whose sink appends to a string. Comparing that
 * string with a whole expected line makes key order, escaping and the closing newline part of the
 * check. The path shortening and the conversion of values to JSON trees are tested directly,
 * without a handler.
 */
#include <gtest/gtest.h>

#include <limits>
#include <source_location>
#include <string>

#include "base/json/tree.h"
#include "base/log/log.h"
#include "base/log/source.h"

namespace base::log {
namespace {

// 2026-12-15T06:35:15.1234+09:00
Time FixedTime() { return Time{1797284115, 123400000, 9 * 3600}; }

// Calls Handle itself, so no Logger stamps the time or checks the level: the record comes out as
// the test filled it. The sink refers to the local string, which outlives both the options and the
// temporary handler.
std::string JSONLine(Record r, bool add_source = false) {
  std::string lines;
  HandlerOptions o;
  o.add_source = add_source;
  o.sink = [&](std::string_view line) { lines += line; };
  NewJSONHandler(o)->Handle(r);
  return lines;
}

// The level stays at the record's default, which is why the expected lines say INFO unless a test
// sets another.
Record WithAttrs(std::vector<Attr> attrs) {
  Record r;
  r.time = FixedTime();
  r.message = "m";
  r.attrs = std::move(attrs);
  return r;
}

// The value of "u" is the largest uint64_t, which neither int64_t nor double could hold exactly.
// 90 seconds must appear as 90000000000 nanoseconds. NaN and infinity have no JSON number form, so
// an error string stands in their place and the line stays valid JSON.
TEST(LogJSONTest, LineWithEveryValueKind) {
  Record r = WithAttrs({{"s", "x"},
                        {"i", -3},
                        {"u", uint64_t{18446744073709551615u}},
                        {"f", 1.5},
                        {"b", false},
                        {"d", Duration(std::chrono::seconds(90))},
                        {"t", FixedTime()},
                        {"err", base::Error("boom")},
                        {"any", json::FromTree({{"a", {1, 2}}})},
                        {"nan", std::numeric_limits<double>::quiet_NaN()},
                        {"inf", -std::numeric_limits<double>::infinity()}});
  r.level = Level::kWarn;
  // The quotes and the newline must be escaped, while the angle brackets are expected unchanged.
  r.message = "a \"q\" <b>\n";
  // The expected text reads the function and line back from this record, so moving the test does
  // not break it; only the file path is fixed.
  r.source = std::source_location::current();
  EXPECT_EQ(JSONLine(r, true),
            "{\"time\":\"2026-12-15T06:35:15.1234+09:00\",\"level\":\"WARN\",\"source\":{\"function\":\"" +
                std::string(r.source.function_name()) + "\",\"file\":\"base/log/json_test.cc" +
                "\",\"line\":" + std::to_string(r.source.line()) +
                "},\"msg\":\"a \\\"q\\\" <b>\\n\",\"s\":\"x\",\"i\":-3,\"u\":18446744073709551615,"
                "\"f\":1.5,\"b\":false,\"d\":90000000000,\"t\":\"2026-12-15T06:35:15.1234+09:00\","
                "\"err\":\"boom\",\"any\":{\"a\":[1,2]},"
                "\"nan\":\"!ERROR:json: unsupported value: NaN\","
                "\"inf\":\"!ERROR:json: unsupported value: -Inf\"}\n");
}

TEST(LogSourceTest, FilesArePathsWithinTheTree) {
  // This test is compiled with the same prefix as the module itself.
  EXPECT_EQ(SourceFile(std::source_location::current().file_name()), "base/log/json_test.cc");
  // Names that do not start with the tree's prefix must come back whole, the empty name included.
  for (std::string_view outside : {"", "/usr/include/c++/12/bits/stl_vector.h", "other.cc"}) {
    EXPECT_EQ(SourceFile(outside), outside);
  }
}

// The time key must be missing altogether, not printed with an empty or zero date.
TEST(LogJSONTest, ZeroTimeIsLeftOut) {
  Record r;
  r.message = "x";
  EXPECT_EQ(JSONLine(r), "{\"level\":\"INFO\",\"msg\":\"x\"}\n");
}

// Named groups nest, and a group with an empty key puts its members straight into the parent. A
// group without members disappears along with its key, and so does one that holds only an empty
// Attr. "last" shows that the commas stay right after dropped entries.
TEST(LogJSONTest, GroupsAreNestedObjects) {
  const std::string line = JSONLine(WithAttrs({
      {"g", Value::Group{{"k", "v"}, {"n", Value::Group{{"x", 1}}}}},
      {"empty", Value::Group{}},
      {"", Value::Group{{"inline", true}}},
      {"elided", Value::Group{Attr{}}},
      {"last", 2},
  }));
  EXPECT_EQ(line,
            "{\"time\":\"2026-12-15T06:35:15.1234+09:00\",\"level\":\"INFO\",\"msg\":\"m\","
            "\"g\":{\"k\":\"v\",\"n\":{\"x\":1}},\"inline\":true,\"last\":2}\n");
}

// Follows the same rules as the log line: 1500 ms becomes the integer 1500000000, and the group
// with the empty key is merged into its parent.
TEST(LogJSONTest, ToAnyGivesEachValueItsJSONForm) {
  const Value v = Value::Group{
      {"s", "x"},
      {"i", -1},
      {"u", 7u},
      {"f", 0.5},
      {"b", true},
      {"d", Duration(std::chrono::milliseconds(1500))},
      {"t", FixedTime()},
      {"err", base::Error("boom")},
      {"g", Value::Group{{"k", "v"}}},
      {"", Value::Group{{"inline", 1}}},
      {"any", json::FromTree(nlohmann::json::array({1, "two"}))},
  };
  const json::Any want = json::FromTree({{"s", "x"},
                                         {"i", -1},
                                         {"u", 7},
                                         {"f", 0.5},
                                         {"b", true},
                                         {"d", 1500000000},
                                         {"t", "2026-12-15T06:35:15.1234+09:00"},
                                         {"err", "boom"},
                                         {"g", {{"k", "v"}}},
                                         {"inline", 1},
                                         {"any", nlohmann::json::array({1, "two"})}});
  EXPECT_EQ(ToAny(v), want);
  // At the top level an empty group is still an object, though as an attribute of a line it is
  // dropped.
  EXPECT_EQ(ToAny(Value(Value::Group{})), json::FromTree(nlohmann::json::object()));
}

}  // namespace
}  // namespace base::log
