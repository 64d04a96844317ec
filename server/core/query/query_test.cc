#include "server/core/query/query.h"

#include <gtest/gtest.h>

#include "base/json/tree.h"

namespace server::core::query {
namespace {

std::string DecodeError(const std::string& json, Query& q) {
  auto r = base::json::Unmarshal(json, q);
  return r ? "" : r.error().Text();
}

TEST(Query, KeepsWhatWasWrittenAndParsesDNs) {
  Query q;
  ASSERT_EQ(DecodeError(R"({"dn":"CN=Admin, DC=X","n":9007199254740993,"exclusion":true})", q), "");
  // Sent as written (members sorted, numbers as float64)...
  EXPECT_EQ(base::json::Marshal(q, true), R"({"dn":"CN=Admin, DC=X","exclusion":true,"n":9007199254740992})");
  // ...and parsed with the DN in canonical form.
  EXPECT_EQ(std::get<lib::query::Value>(q.ToMap().at("dn")), lib::query::Value(std::string("cn=Admin,dc=X")));
  EXPECT_EQ(q.Length(), 3u);

  ASSERT_EQ(DecodeError("null", q), "");
  EXPECT_EQ(base::json::Marshal(q, true), "null");
  EXPECT_EQ(q.Length(), 0u);

  EXPECT_EQ(DecodeError(R"({"memberDN":"not a DN"})", q)
                .rfind("failed to parse query: failed to convert value: failed to parse as DN: ", 0),
            0u);
  EXPECT_EQ(DecodeError(R"({"groupDN":{"eq":"not a DN"}})", q), "");  // operators are not converted
  // What was received is quoted as it came: spacing, escapes and number
  // spellings kept, surrounding white space left out.
  for (const auto& [json, quoted] :
       std::vector<std::pair<std::string, std::string>>{{"[1, 2]", "[1, 2]"},
                                                        {" [ {\"a\" : 1.50} ]\n", "[ {\"a\" : 1.50} ]"},
                                                        {R"("x")", R"("x")"},
                                                        {R"("\u0078\/")", R"("\u0078\/")"},
                                                        {"1E+2", "1E+2"},
                                                        {"true", "true"}}) {
    EXPECT_EQ(DecodeError(json, q), "failed to unmarshal query: " + quoted) << json;
  }
}

TEST(Query, MakeAndBSON) {
  Query q = Make({{"dn", "UID=a"}, {"count", 3}, {"tags", base::json::FromTree(nlohmann::json::array({"x"}))}});
  EXPECT_EQ(std::get<lib::query::Value>(q.ToMap().at("dn")), lib::query::Value(std::string("uid=a")));
  EXPECT_EQ(std::get<lib::query::Value>(q.ToMap().at("count")), lib::query::Value(lib::query::Int{3}));

  Query back;
  ASSERT_TRUE(back.UnmarshalBSON(*q.MarshalBSON()));
  EXPECT_EQ(back.GetOriginalRequest(), q.GetOriginalRequest());
  EXPECT_EQ(std::get<lib::query::Value>(back.ToMap().at("dn")), lib::query::Value(std::string("uid=a")));

  auto bad = back.UnmarshalBSON({1, 2, 3});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text().rfind("failed to unmarshal query from bson: ", 0), 0u);
  auto unparsable = back.UnmarshalBSON(*Make({{"or", base::json::FromTree(nlohmann::json::array())}}).MarshalBSON());
  EXPECT_TRUE(unparsable);
  const nlohmann::json doc = {{"or", nlohmann::json::array({1})}};
  auto r = back.UnmarshalBSON(nlohmann::json::to_bson(doc));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "failed to parse query from bson: an element in or condition should be an object");
}

// What one form reads, the other may not write: a NaN read from BSON has no
// JSON form, a member name holding U+0000 read from JSON has no BSON form.
// Both are errors, not aborts.
TEST(Query, FormsThatCannotBeWrittenAreErrors) {
  const std::vector<uint8_t> nan_doc = {0x10, 0, 0, 0, 0x01, 'x', 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f, 0};
  Query q;
  ASSERT_TRUE(q.UnmarshalBSON(nan_doc));
  auto json = q.MarshalJSON();
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().Text(), "json: unsupported value: NaN");
  EXPECT_FALSE(base::json::MarshalChecked(q, false));
  EXPECT_TRUE(q.MarshalBSON());

  ASSERT_EQ(DecodeError(R"({"a\u0000b":1})", q), "");
  EXPECT_EQ(*q.MarshalJSON(), R"({"a\u0000b":1})");
  auto bson = q.MarshalBSON();
  ASSERT_FALSE(bson);
  EXPECT_TRUE(bson.error().Text().starts_with("failed to marshal query to bson: ")) << bson.error().Text();
}

}  // namespace
}  // namespace server::core::query
