#include "server/core/task/entity.h"

#include <gtest/gtest.h>

#include "base/json/reference.h"

namespace server::core::task {
namespace {

constexpr const char* kKindsText =
    "[testEvaluate membershipRuleSync csvBatch lifecycleStatusCheck lifecycleEntryDelete deletePasswords sweepFiles "
    "passwordRetentionSweep passwordRetentionSeed]";

TEST(Resource, KindIsCheckedWhenDecoded) {
  struct Case {
    std::string kind_json;
    std::string err;  // empty: decodes
  };
  const Case cases[] = {
      {R"("csvBatch")", ""},
      {R"("passwordRetentionSeed")", ""},
      {R"("CsvBatch")", std::string("kind should be one of ") + kKindsText + R"(: "CsvBatch")"},
      {R"("")", std::string("kind should be one of ") + kKindsText + R"(: "")"},
      {R"("a\"b\n")", std::string("kind should be one of ") + kKindsText + R"(: "a\"b\n")"},
      {"3",
       "failed to unmarshal task resource: json: cannot unmarshal number into Go struct field Resource.kind of "
       "type string"},
  };
  for (const Case& c : cases) {
    Entity e;
    auto r = base::json::Unmarshal(R"({"id":"1","resource":{"target":"t","kind":)" + c.kind_json + "}}", e);
    if (c.err.empty()) {
      EXPECT_TRUE(r.has_value()) << c.kind_json << ": " << r.error().Text();
    } else {
      ASSERT_FALSE(r.has_value()) << c.kind_json;
      EXPECT_EQ(r.error().Text(), c.err);
    }
  }
}

// The resource's own document at its edges, read from the text and from a
// parsed tree alike.
TEST(Resource, OwnDocumentAtItsEdges) {
  const std::string unknown = std::string("kind should be one of ") + kKindsText;
  struct Case {
    std::string resource;
    std::string err;  // empty: decodes, with kind csvBatch
  };
  const Case cases[] = {
      {"null", unknown + R"(: "")"},
      {R"("x")",
       "failed to unmarshal task resource: json: cannot unmarshal string into Go value of type task.Resource"},
      {R"({"kind":"csvBatch","payload":5})",
       "failed to unmarshal task resource: json: cannot unmarshal number into Go struct field Resource.payload of "
       "type map[string]interface {}"},
      {R"({"kind":1,"target":2})",
       "failed to unmarshal task resource: json: cannot unmarshal number into Go struct field Resource.kind of "
       "type string"},
      {R"({"KIND":"csvBatch"})", ""},
      {R"({"kind":"x","kind":"csvBatch","other":[1]})", ""},
  };
  for (const Case& c : cases) {
    const std::string json = R"({"id":"1","resource":)" + c.resource + "}";
    Entity read;
    Entity tree;
    auto r = base::json::Unmarshal(json, read);
    auto t = base::json::reference::TreeUnmarshal(json, tree);
    EXPECT_EQ(r ? "" : r.error().Text(), c.err) << json;
    EXPECT_EQ(t ? "" : t.error().Text(), c.err) << json;
    if (c.err.empty()) {
      EXPECT_EQ(read.resource.kind, "csvBatch") << json;
      EXPECT_EQ(tree.resource.kind, "csvBatch") << json;
    }
  }
}

TEST(Entity, JSONFormLeavesOutAnAbsentCompletedAt) {
  Entity e;
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"id":"t1","lane":"chores","resource":{"target":"x","kind":"testEvaluate","payload":{"waitSeconds":300}},)"
      R"("status":"Queued","registeredAt":"2026-01-02T03:04:05Z"})",
      e));
  EXPECT_EQ(
      base::json::Marshal(e, false),
      R"({"id":"t1","lane":"chores","resource":{"target":"x","kind":"testEvaluate","payload":{"waitSeconds":300}},)"
      R"("status":"Queued","registeredAt":"2026-01-02T03:04:05Z"})");
  e.SetStatus(kCanceled);
  ASSERT_TRUE(e.completedAt.has_value());
  EXPECT_NE(base::json::Marshal(e, false).find("\"completedAt\":"), std::string::npos);
  e.SetStatus(kQueued);
  EXPECT_FALSE(e.completedAt.has_value());
}

struct Wait {
  int waitSeconds = 0;
  static const base::json::Fields<Wait>& JsonFields() {
    static const base::json::Fields<Wait> kFields("task.Wait", {{"waitSeconds", &Wait::waitSeconds}});
    return kFields;
  }
};

TEST(Resource, DecodePayloadIntoARecord) {
  Resource r{"x", "testEvaluate", std::map<std::string, base::json::Any>{{"waitSeconds", 300}}};
  Wait w;
  ASSERT_TRUE(r.DecodePayload(w));
  EXPECT_EQ(w.waitSeconds, 300);
  r.payload = std::map<std::string, base::json::Any>{{"waitSeconds", "soon"}};
  auto bad = r.DecodePayload(w);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("failed to decode the task payload: json: cannot unmarshal string"));
}

}  // namespace
}  // namespace server::core::task
