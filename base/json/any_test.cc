/*
 * Checks Any through its public face: a table compares values of different kinds with their
 * encoded text and with what the accessors return, and a second test takes one value through
 * copying, editing, moving and comparing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "base/json/json.h"
#include "base/json/tree.h"

namespace base::json {
namespace {

TEST(JsonAny, KindsAsWritten) {
  // The uint64 maximum is written exactly because it is held as an integer, while AsNumber gives
  // the nearest double. The object is listed as b, a, c and written as a, b, c.
  const struct {
    Any value;
    std::string written;
    bool null;
    std::optional<std::string> text;
    std::optional<bool> boolean;
    std::optional<double> number;
  } cases[] = {
      {Any(), "null", true, {}, {}, {}},
      {Any(nullptr), "null", true, {}, {}, {}},
      {Any("a<b"), R"("a<b")", false, "a<b", {}, {}},
      {Any(std::string("")), R"("")", false, "", {}, {}},
      {Any(false), "false", false, {}, false, {}},
      {Any(-3), "-3", false, {}, {}, -3},
      {Any(std::numeric_limits<uint64_t>::max()), "18446744073709551615", false, {}, {}, 18446744073709551615.0},
      {Any(0.5f), "0.5", false, {}, {}, 0.5},
      {Any(1e21), "1e+21", false, {}, {}, 1e21},
      {Any(std::map<std::string, Any>{{"b", 1}, {"a", Any()}, {"c", Any(std::map<std::string, Any>{})}}),
       R"({"a":null,"b":1,"c":{}})",
       false,
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Marshal(c.value, false), c.written);
    EXPECT_EQ(c.value.IsNull(), c.null) << c.written;
    // The pointer becomes an optional so that an empty string, which has text, stays distinct from
    // a value of another kind, which has none.
    EXPECT_EQ(c.value.AsString() ? std::optional<std::string>(*c.value.AsString()) : std::nullopt, c.text) << c.written;
    EXPECT_EQ(c.value.AsBool(), c.boolean) << c.written;
    EXPECT_EQ(c.value.AsNumber(), c.number) << c.written;
  }
}

TEST(JsonAny, ValueSemantics) {
  Any a;
  ASSERT_TRUE(Unmarshal(R"({"l":[1,{"x":"y"}]})", a));
  Any copy = a;
  MutableTree(copy)["l"][1]["x"] = "z";
  EXPECT_EQ(Marshal(a, false), R"({"l":[1,{"x":"y"}]})");  // a copy is a tree of its own
  EXPECT_NE(copy, a);
  copy = a;
  EXPECT_EQ(copy, a);

  Any moved = std::move(copy);
  EXPECT_EQ(moved, a);
  // Assigns over a value that already holds a tree, so the old one has to be dropped.
  moved = Any("s");
  EXPECT_EQ(Marshal(moved, false), R"("s")");

  EXPECT_EQ(Any(1), Any(1.0));  // numbers compare by value
  EXPECT_NE(Any(1), Any("1"));
  EXPECT_EQ(Any(), FromTree(nullptr));
}

}  // namespace
}  // namespace base::json
