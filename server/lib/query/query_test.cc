/*
 * Checks the query parser and the value comparison against tables of inputs and expected outcomes.
 * Query text is decoded to a JSON value and handed to Parse without converters, then either the
 * full error text or the built records are compared. The comparison cases skip the parser and pass
 * typed values straight to CompareAny, because JSON text cannot yield integers, times or string
 * lists. Error texts are matched in full, so a reworded message or a changed wrapping prefix fails
 * a case.
 */
#include "server/lib/query/query.h"

#include <gtest/gtest.h>

namespace server::lib::query {
namespace {

// A query object as the JSON decoder hands it over (numbers as doubles).
base::json::Any J(const char* text) {
  base::json::Any a;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. Text that fails to
  // decode is reported and the test goes on with whatever the value then holds.
  EXPECT_TRUE(base::json::Unmarshal(text, a)) << text;
  return a;
}

std::string ParseError(const char* text) {
  // The empty string stands for success here, so a parser error must carry a text to be told from
  // acceptance.
  auto q = Parse(J(text), {});
  return q ? "" : q.error().Text();
}

TEST(Parse, AcceptsAndRejects) {
  // Some rows belong together. "yesterday" is rejected under "updatedAt" but accepted under
  // "name", so the field name decides whether a string is read as a time, while the number 5
  // passes even under "updatedAt". Unknown operators are accepted directly under a field, yet a
  // "not" holding nothing but unknown ones is an error. Nested failures repeat the prefix at each
  // level, as in "not" around an empty "in".
  const struct {
    const char* query;
    std::string err;  // empty: accepted
  } cases[] = {
      {R"({})", ""},
      {R"({"exclusion":true,"n":1.5,"x":null,"s":"t"})", ""},
      {R"({"updatedAt":{">":"2024-01-01T00:00:00Z","<=":"2025-01-01T00:00:00+09:00"}})", ""},
      {R"({"updatedAt":{">":"yesterday"}})",
       "failed to parse operators: failed to create gt: parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": "
       "cannot parse \"yesterday\" as \"2006\""},
      {R"({"name":{">":"yesterday"}})", ""},
      {R"({"updatedAt":{"<":5}})", ""},
      {R"({"a":{"in":[]}})", "failed to parse operators: failed to create in object: in values must not be empty"},
      {R"({"a":{"in":[{}]}})", "failed to parse operators: failed to create in object: failed to assert an in value"},
      {R"({"a":{"in":"x"}})",
       "failed to parse operators: failed to create in object: failed to assert in values as an array"},
      {R"({"a":{"in":[null,"x",1]}})", ""},
      {R"({"a":{"eq":null}})", ""},
      {R"({"a":{"eq":[1]}})", "failed to parse operators: failed to create equal object: failed to assert equal value"},
      {R"({"a":{"ne":{}}})",
       "failed to parse operators: failed to create not equal object: failed to assert not equal value"},
      {R"({"a":{"not":{"foo":1}}})",
       "failed to parse operators: failed to create not object: no operators in not object"},
      {R"({"a":{"not":1}})", "failed to parse operators: failed to create not object: failed to assert not object"},
      {R"({"a":{"not":{"in":[]}}})",
       "failed to parse operators: failed to create not object: failed to parse operators: failed to create in object: "
       "in values must not be empty"},
      {R"({"a":{"not":{"eq":1}}})", ""},
      {R"({"a":{"foo":1,"bar":2}})", ""},
      {R"({"a":{"regex":{"pattern":"^x","options":"i"}}})", ""},
      {R"({"a":{"regex":{"pattern":""}}})",
       "failed to parse operators: failed to create regex: pattern is empty or not string"},
      {R"({"a":{"regex":{"pattern":"x","options":1}}})",
       "failed to parse operators: failed to create regex: options is not string"},
      {R"({"a":{"regex":"x"}})", "failed to parse operators: failed to create regex: failed to assert regex map"},
      {R"({"or":[{"a":1},{"b":{"eq":2}}]})", ""},
      {R"({"or":["a"]})", "an element in or condition should be an object"},
      {R"({"or":[{"a":{"in":[]}}]})",
       "failed to parse query in or values: failed to parse operators: failed to create in object: in values must not "
       "be empty"},
      {R"({"tags":["a",1]})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.query), c.err) << c.query;
}

TEST(Parse, BuildsRecords) {
  // One query covers the different shapes a condition can take. The unknown operator "foo" leaves
  // an empty operator list, and the plain array under "l" becomes an OR without queries, although
  // its key is not "or".
  auto q =
      Parse(J(R"({"a":{"foo":1},"registeredAt":{">=":"2024-01-01T00:00:00Z"},"or":[{"x":"y"}],"l":["z"],"n":2})"), {});
  ASSERT_TRUE(q);
  EXPECT_TRUE(std::get<std::vector<Operator>>(q->Raw.at("a")).empty());
  const auto& ops = std::get<std::vector<Operator>>(q->Raw.at("registeredAt"));
  // ASSERT stops the test here, since ops[0] below would read past the end of an empty list.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<base::Time>(std::get<GTE>(ops[0].op).Value));
  EXPECT_EQ(std::get<OR>(q->Raw.at("or")).Queries.size(), 1u);
  EXPECT_TRUE(std::get<OR>(q->Raw.at("l")).Queries.empty());
  // JSON numbers arrive as doubles, and variants are equal only when they hold the same
  // alternative, so an integer 2 would not match.
  EXPECT_EQ(std::get<Value>(q->Raw.at("n")), Value(2.0));
  EXPECT_FALSE(q->AssumeMatched());
  EXPECT_TRUE(Parse(base::json::Any(), {})->AssumeMatched());

  auto d = UnmarshalDefaultQuery(R"({"dn":"CN=x"})");
  ASSERT_TRUE(d);
  // The upper-case "CN" must survive unchanged.
  EXPECT_EQ(std::get<Value>(d->Raw.at("dn")), Value(std::string("CN=x")));  // no converters
  EXPECT_EQ(UnmarshalDefaultQuery("[1]").error().Text(), "failed to unmarshal as query: [1]");
  EXPECT_EQ(UnmarshalDefaultQuery(R"({"or":[1]})").error().Text(),
            "failed to parse as query: an element in or condition should be an object");
}

TEST(CompareAny, Rules) {
  const base::Time t1 = *base::ParseRFC3339("2024-01-01T00:00:00Z");
  const base::Time t2 = *base::ParseRFC3339("2024-06-01T00:00:00Z");
  // The rows expect a string on the left to be read as the kind on the right: "10" is above 9.0 as
  // a number, though it would sort before "9" as text. A list matches through one of its elements,
  // so {"a", "5"} is above 4.0 thanks to "5", and an empty list matches nothing. Equal times
  // satisfy "<=" and ">=" but not "=".
  const struct {
    Value left, right;
    std::string symbol;
    bool want;
  } cases[] = {
      {std::string("10"), 9.0, ">", true},
      {std::string("10"), 9.0f, ">", true},
      {std::string("b"), std::string("a"), ">", false},  // strings are never ordered
      {std::string("a"), std::string("a"), "=", true},
      {std::string("a"), std::string("a"), ">=", false},
      {std::string("x"), 1.0, "=", false},  // not a number
      {std::string("3"), int64_t{3}, "=", false},
      {std::string("3"), Int{3}, "=", false},
      {std::string("T"), true, "=", true},
      {std::string("0"), false, "=", true},
      {std::string("yes"), true, "=", false},
      {std::string("true"), true, ">", false},
      {std::string("x"), Null{}, "=", false},
      {3.0, std::string("3"), "=", false},  // a number compares only with the same kind
      {3.0, 3.0, "=", true},
      {3.0, 2.0, ">=", true},
      {Int{3}, int64_t{3}, "=", false},
      {int64_t{3}, int64_t{4}, "<", true},
      {Uint{5}, Uint{5}, "<=", true},
      {uint64_t{5}, uint64_t{6}, ">", false},
      {3.0, 3.0, "!", false},
      {true, true, "=", true},
      {true, true, ">=", false},
      {true, std::string("true"), "=", false},
      {t1, t2, "<", true},
      {t2, t1, ">", true},
      {t1, t1, "<=", true},
      {t1, t1, ">=", true},
      {t1, t1, "=", false},
      {t1, std::string("2024-01-01T00:00:00Z"), "<", false},
      {std::vector<std::string>{"a", "5"}, 4.0, ">", true},
      {std::vector<std::string>{"a", "b"}, std::string("b"), "=", true},
      {std::vector<std::string>{}, std::string("b"), "=", false},
      {int32_t{1}, int32_t{1}, "=", false},  // unsupported kinds
      {1.0f, 1.0f, "=", false},
      {Null{}, Null{}, "=", false},
  };
  for (const auto& c : cases) {
    // c refers into the array itself, so the pointer difference is the row's index, counted from
    // 0, which finds the failing row.
    EXPECT_EQ(CompareAny(c.left, c.right, c.symbol), c.want)
        << TypeName(c.left) << " " << c.symbol << " " << TypeName(c.right) << " #" << (&c - cases);
  }
  // The argument is the left side and the operator's own value the right: GT(1.0).Compare(2.0)
  // asks whether 2.0 > 1.0.
  EXPECT_TRUE(GT(1.0).Compare(2.0));
  EXPECT_FALSE(LT(1.0).Compare(2.0));
  EXPECT_TRUE(GTE(t1).Compare(t1));
  EXPECT_TRUE(LTE(std::string("x")).Compare(Null{}) == false);
}

}  // namespace
}  // namespace server::lib::query
