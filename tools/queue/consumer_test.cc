/*
 * Parses JSON texts, turns them into Any values and compares what FormatValue prints with the
 * expected text.
 */
#include "tools/queue/consumer.h"

#include <gtest/gtest.h>

#include "base/json/tree.h"

namespace tools::queue {
namespace {

TEST(FormatValueTest, PrintsLikePercentPlusV) {
  struct Case {
    std::string json;
    std::string want;
  };
  // Some keys are given out of order to check the sorting. 123456 stays plain while 1000000
  // becomes 1e+06, which pins where the exponent form begins.
  const Case cases[] = {
      {R"({"b":1,"a":"x"})", "map[a:x b:1]"},
      {R"({"n":{"z":null,"y":[1,"two",true,{"k":false}]},"e":{},"l":[]})",
       "map[e:map[] l:[] n:map[y:[1 two true map[k:false]] z:<nil>]]"},
      {R"({"f":1.5,"big":1e21,"m":1000000,"k":123456,"small":0.00001,"neg":-2})",
       "map[big:1e+21 f:1.5 k:123456 m:1e+06 neg:-2 small:1e-05]"},
      {R"({"s":"with space","u":"\u00e9<>"})", "map[s:with space u:é<>]"},
  };
  for (const auto& c : cases) {
    base::json::Any v = base::json::FromTree(nlohmann::json::parse(c.json));
    EXPECT_EQ(FormatValue(v), c.want) << c.json;
  }
}

}  // namespace
}  // namespace tools::queue
