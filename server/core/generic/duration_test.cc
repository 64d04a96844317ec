/*
 * Checks which JSON values decode into a Duration, that accepted texts are written back unchanged,
 * and how texts turn into time spans.
 */
#include "server/core/generic/duration.h"

#include <gtest/gtest.h>

namespace server::core::generic {
namespace {

// Gives the duration a place as a JSON member, so that a missing member can be tested as well as a
// bad value.
struct Holder {
  Duration d;
  static const base::json::Fields<Holder>& JsonFields() {
    static const base::json::Fields<Holder> kFields("generic.Holder", {{"d", &Holder::d}});
    return kFields;
  }
};

TEST(DurationTest, DecodesDurationTextsAndRefusesTheRest) {
  struct Case {
    std::string body;
    std::string err;  // empty: accepted
    std::string text;
  };
  // In the {} case the duration's decoder has nothing to read, so the empty default is accepted,
  // whereas an explicit "" or null is refused.
  for (const Case& c : std::vector<Case>{
           {R"({"d":"1h30m"})", "", "1h30m"},
           {R"({"d":"-1.5s"})", "", "-1.5s"},
           {R"({"d":"0"})", "", "0"},
           {R"({})", "", ""},
           {R"({"d":""})", "not a valid duration string", ""},
           {R"({"d":"5 minutes"})", "not a valid duration string", ""},
           {R"({"d":null})", "not a valid duration string", ""},
           {R"({"d":30})", "should be a string", ""},
           {R"({"d":["1s"]})", "should be a string", ""},
       }) {
    Holder h;
    auto r = base::json::Unmarshal(c.body, h);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.body << ": " << r.error().Text();
      EXPECT_EQ(h.d.String(), c.text);
      EXPECT_EQ(base::json::Marshal(h, false), R"({"d":")" + c.text + R"("})");
    } else {
      ASSERT_FALSE(r) << c.body;
      EXPECT_EQ(r.error().Text(), c.err) << c.body;
    }
  }
}

TEST(DurationTest, ToValueCountsEmptyAndBadTextsAsZero) {
  // The explicit constructor does not check its text, so "soon" can be stored and only counts as
  // zero on conversion.
  EXPECT_EQ(Duration("1m30s").ToValue(), std::chrono::seconds(90));
  EXPECT_EQ(Duration("").ToValue(), base::Duration(0));
  EXPECT_EQ(Duration("soon").ToValue(), base::Duration(0));
}

}  // namespace
}  // namespace server::core::generic
