// Unmarshal's one-pass reader against the tree path it replaced: the same
// acceptance, error texts and decoded values on valid, broken and hostile
// texts.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <string_view>

#include "base/json/differential.h"
#include "base/json/json.h"

namespace base::json {
namespace {

using differential::CompareAll;

// The records decode straight from the text; a codec without Read gets Nodes.
static_assert(detail::HasRead<differential::Entity> && detail::HasRead<differential::Token>);
static_assert(detail::HasRead<std::vector<std::optional<std::map<std::string, Any>>>> && detail::HasRead<Time>);
static_assert(!detail::HasRead<differential::Legacy>);

// Texts that reach every codec, the member matching rules and the errors
// that stop decoding.
const char* const kDocuments[] = {
    R"({"id":"i","name":"n","NAME":"folded","d":-2.5e3,"rule":{"maxLength":8,"small":255,"mid":-3,"big":18446744073709551615,
        "f":1.5e-3,"on":true,"prohibited":["a","\u00e9\ud83d\ude00"]},"rules":[{"maxLength":1},{},null],
        "counts":{"a":1,"b":2,"a":3},"ptr":3,"lists":{"x":[1,2],"y":null},"at":"2024-01-02T03:04:05.5+01:00",
        "extra":{"k":[1,"x",null,true,{"z":-0.0}],"k":2e21},"token":"tok","tokens":{"a":"b"},
        "legacy":"l\u0041","legacies":[1,{"a":[]},"s",null,true],"qn":"12","qs":"\"q\"","qb":"false","qp":"null",
        "unknown":{"deep":[1,{"x":[]}],"s":"\"\\\/\b\f\n\r\t"},"Id":"again"})",
    R"([{"maxLength":1,"small":256},{"mid":40000,"big":-1,"f":1e39,"on":"x"},"x",7,[],{"prohibited":{}}])",
    R"({"name":5,"d":{},"rule":[],"rules":{},"counts":[],"ptr":"x","at":[1],"extra":[1e999],"token":1,"qn":12})",
    R"({"a":1,"b":[true,false,null],"c":{"d":"e"},"c":{"f":1e400}})",
    R"({"at":"2024-13-02T03:04:05Z","name":"after"})",
    R"({"token":"bad","name":"after"})",
    R"({"legacies":[[]],"name":"after"})",
    R"({"qn":"x","name":"after"})",
    R"({"qs":"x","qn":"","qp":"1.5"})",
    R"("2024-01-02T03:04:05\u005a")",
    " \t\r\n[1, 2.5 ,-0, 1E+2, 1e-2, 0.1e1] \n",
    R"({"\u212Aey":1,"\u017fmall":2,"na\u006de":"esc","":0,"\xff":1,"a\u0000b":2})",
    "\"\xff\xfe\xc3(\xed\xa0\x80\\ud800\\udc00\\udbff\"",
    "1.0",
    "null",
    "{}",
    "[]",
};

TEST(JsonReader, AgreesWithTheTreePath) {
  for (const char* doc : kDocuments) EXPECT_EQ(CompareAll(doc), "") << doc;
}

TEST(JsonReader, AgreesOnEveryCutAndEveryBrokenByte) {
  // Cut short anywhere, or with any byte replaced by one that matters to
  // the grammar: the same syntax error (or the same result) both ways.
  const std::string_view replacements = "\"\\{}[],: 0-e.xnt\x01\xff";
  for (const std::string_view doc : {kDocuments[0], kDocuments[1], kDocuments[3]}) {
    for (size_t i = 0; i <= doc.size(); ++i) {
      const std::string cut(doc.substr(0, i));
      ASSERT_EQ(CompareAll(cut), "") << cut;
      if (i == doc.size()) break;
      for (const char c : replacements) {
        std::string broken(doc);
        broken[i] = c;
        ASSERT_EQ(CompareAll(broken), "") << broken;
      }
    }
  }
}

// Runs fn on a thread with a stack large enough for the recursive reference
// path at the nesting limit (its frames are large under the sanitizers).
void WithLargeStack(void (*fn)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{1} << 30);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* f) -> void* {
                  reinterpret_cast<void (*)()>(f)();
                  return nullptr;
                },
                reinterpret_cast<void*>(fn)),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

void AgreeAtTheNestingLimit() {
  for (const size_t depth : {9999, 10000, 10001}) {
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_EQ(CompareAll(deep), "") << depth;
    // The same depth in a member that nothing wants, and in an "any" value.
    const std::string inner = std::string(depth - 1, '[') + std::string(depth - 1, ']');
    EXPECT_EQ(CompareAll(R"({"unknown":)" + inner + "}"), "") << depth;
    EXPECT_EQ(CompareAll(R"({"extra":)" + inner + "}"), "") << depth;
    std::string nested;
    for (size_t i = 0; i < depth; ++i) nested += R"({"a":)";
    nested += "1";
    for (size_t i = 0; i < depth; ++i) nested += "}";
    EXPECT_EQ(CompareAll(nested), "") << depth;
  }
}

TEST(JsonReader, AgreesAtTheNestingLimit) { WithLargeStack(AgreeAtTheNestingLimit); }

TEST(JsonReader, LongValuesAndManyMembers) {
  std::string many = "{";
  for (int i = 0; i < 20000; ++i) many += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("name":")" + std::string(1 << 20, 'x') + "\"}";
  EXPECT_EQ(CompareAll(many), "");
  differential::Entity e;
  ASSERT_TRUE(Unmarshal(many, e));
  EXPECT_EQ(e.name.size(), size_t{1} << 20);
}

}  // namespace
}  // namespace base::json
