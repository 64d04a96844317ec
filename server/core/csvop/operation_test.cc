#include "server/core/csvop/operation.h"

#include <gtest/gtest.h>

namespace server::core::csvop {
namespace {

TEST(Operation, DecodesTheFourOperationsOnly) {
  struct Case {
    std::string json;
    std::string want;  // operation, or the error text
    bool ok;
  };
  const Case cases[] = {
      {R"("add")", "add", true},
      {R"("attributesUpdate")", "attributesUpdate", true},
      {R"("delete")", "delete", true},
      {R"("passwordUpdate")", "passwordUpdate", true},
      {R"("Add")", "unsupported operation: Add", false},
      {R"("")", "unsupported operation: ", false},
      {"1", "operation should be a string", false},
      {"null", "operation should be a string", false},
      {R"(["add"])", "operation should be a string", false},
  };
  for (const Case& c : cases) {
    Operation op;
    auto r = base::json::Unmarshal(c.json, op);
    ASSERT_EQ(r.has_value(), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(op.value, c.want);
      EXPECT_TRUE(op.ValidRequest());
      EXPECT_EQ(base::json::Marshal(op, true), c.json);
    } else {
      EXPECT_EQ(r.error().Text(), c.want);
    }
  }
}

TEST(Operation, ValidRequestIsCaseSensitive) {
  EXPECT_FALSE(Operation{"DELETE"}.ValidRequest());
  EXPECT_FALSE(Operation{}.ValidRequest());
  EXPECT_TRUE(Operation{"delete"}.ValidRequest());
}

}  // namespace
}  // namespace server::core::csvop
