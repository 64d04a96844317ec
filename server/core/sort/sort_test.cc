#include "server/core/sort/sort.h"

#include <gtest/gtest.h>

namespace server::core::sort {
namespace {

TEST(Direction, DecodesAndWrites) {
  const struct {
    std::string json;
    int want;
    std::string err;
  } cases[] = {
      {R"("asc")", 1, ""},
      {R"("desc")", -1, ""},
      {R"("ASC")", 0, "direction should be 'asc' or 'desc': ASC"},
      {"null", 0, "direction should be 'asc' or 'desc': "},
      {"1", 0, "failed to unmarshal direction: 1"},
      {"1.50", 0, "failed to unmarshal direction: 1.50"},
      {" [ \"asc\" ] ", 0, "failed to unmarshal direction: [ \"asc\" ]"},
      {"{\"a\": true}", 0, "failed to unmarshal direction: {\"a\": true}"},
      {"false", 0, "failed to unmarshal direction: false"},
  };
  for (const auto& c : cases) {
    Direction d;
    auto r = base::json::Unmarshal(c.json, d);
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << c.json;
    EXPECT_EQ(d.value, c.want) << c.json;
  }
  // Inside an option too, the member's text as it came.
  Option o;
  auto inner = base::json::Unmarshal(R"({"key":"dn", "direction": [ 1,2 ] })", o);
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().Text(), "failed to unmarshal direction: [ 1,2 ]");
  EXPECT_EQ(base::json::Marshal(Option{"dn", kDescending}, true), R"({"key":"dn","direction":"desc"})");
  auto bad = base::json::MarshalChecked(Option{"dn", Direction{}}, true);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().ends_with("unknown direction"));
  EXPECT_EQ(Direction{}.String(), "Unknown");
  EXPECT_EQ(kAscending.String(), "Ascending");
}

}  // namespace
}  // namespace server::core::sort
