/*
 * Checks how list request text is decoded, defaulted and written back as JSON. Each case goes
 * through makeListRequestBody, and those that decode are then marshalled, because a missing sort
 * direction shows up only at that second step.
 */
#include "client/api/list.h"

#include <gtest/gtest.h>

namespace client::api {
namespace {

using server::core::sort::kAscending;
using server::core::sort::kDescending;

// An absent limit stays 0 but an explicit null becomes 10, and a skip of -1 becomes 0. Unknown
// members such as "x" disappear from the output.
TEST(makeListRequestBody, DefaultsAndErrors) {
  const struct {
    std::string data;
    std::string body;  // empty when the body cannot be written
    std::string err;
  } cases[] = {
      {"", R"({"skip":0,"limit":0,"sort":{"key":"dn","direction":"desc"},"query":null})", ""},
      {"{}", R"({"skip":0,"limit":0,"sort":{"key":"dn","direction":"desc"},"query":null})", ""},
      {R"({"sort":{"direction":"asc"}})", R"({"skip":0,"limit":0,"sort":{"key":"dn","direction":"desc"},"query":null})",
       ""},
      {R"({"skip":2,"limit":100,"query":{"exclusion":true},"sort":{"key":"cn","direction":"asc"},"x":1})",
       R"({"skip":2,"limit":100,"sort":{"key":"cn","direction":"asc"},"query":{"exclusion":true}})", ""},
      {R"({"limit":null,"skip":-1})", R"({"skip":0,"limit":10,"sort":{"key":"dn","direction":"desc"},"query":null})",
       ""},
      {R"({"sort":{"key":"dn"}})", "", ""},
      {R"({"sort":{"key":"dn","direction":"ASC"}})", "", "direction should be 'asc' or 'desc': ASC"},
      {R"({"limit":1.5})", "", "failed to unmarshal limit: 1.5"},
      {R"({"query":{"dn":"nodn"}})", "", "failed to parse query: failed to convert value: failed to parse as DN: "},
      {R"({"query":[]})", "", "failed to unmarshal query: []"},
      {R"({"query": [ 1,  "a" ] })", "", R"(failed to unmarshal query: [ 1,  "a" ])"},
      {R"({"sort": {"key": "cn", "direction": 1.0}})", "", "failed to unmarshal direction: 1.0"},
      {R"({"skip": "3"})", "", R"(failed to unmarshal skip: "3")"},
      {"{", "", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    auto body = makeListRequestBody(c.data, "dn", kDescending);
    if (!c.err.empty()) {
      ASSERT_FALSE(body) << c.data;
      // Only the start of the message is compared, so a case may leave out the tail, as the DN
      // failure does.
      EXPECT_EQ(body.error().Text().substr(0, c.err.size()), c.err) << c.data;
      continue;
    }
    ASSERT_TRUE(body) << c.data << ": " << body.error().Text();
    auto out = base::json::MarshalChecked(*body, true);
    // The case with key "dn" and no direction lands here: it decodes, since the key keeps the
    // defaults away, but has no direction to write.
    if (c.body.empty()) {
      ASSERT_FALSE(out) << c.data;
      EXPECT_TRUE(out.error().Text().ends_with("unknown direction"));
    } else {
      ASSERT_TRUE(out) << c.data;
      EXPECT_EQ(*out, c.body) << c.data;
    }
  }
  // Another key and direction show that the defaults come from the arguments.
  auto ous = makeListRequestBody("{}", "updatedAt", kAscending);
  EXPECT_EQ(ous->Sort.Key, "updatedAt");
  EXPECT_EQ(ous->Sort.Direction, kAscending);
}

}  // namespace
}  // namespace client::api
