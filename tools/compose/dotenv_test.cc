/*
 * Checks the env file parser against one text that covers the accepted syntax, a table of
 * malformed texts with their exact errors, and the error for a file that is absent. The accepted
 * text is compared as a whole map, so an extra variable fails the test as much as a missing one.
 */
#include "tools/compose/dotenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tools::compose {
namespace {

TEST(ParseDotEnv, ReadsTheFileSyntax) {
  // The blanks after the REGISTRY value are part of the test and must survive editing: they have
  // to be trimmed from the result.
  const char* text = R"(# settings of the stack
TAG=1.2
export REGISTRY=registry.example.com:5000   
  SPACED = padded value # comment
HASH=a#b
URL=postgres://u:p@db/x?sslmode=disable&a=b
SINGLE='no $TAG \n escapes' # trailing comment
DOUBLE="tab\there\nnext \"q\" \\ \$TAG $TAG"
MULTI="line one
line two"
IMAGE=${REGISTRY}/morva:${TAG:-latest}
LATER=$UNDEFINED_IN_FILE-x
EMPTY=
YAMLISH: value
DUP=first
DUP=second

BARE
)";
  auto got = ParseDotEnv(text);
  ASSERT_TRUE(got) << got.error().Text();
  // BARE is absent because a name without a separator defines nothing. LATER is "-x": the name
  // ends at the dash and the unset variable gives an empty text.
  const Variables want = {
      {"TAG", "1.2"},
      {"REGISTRY", "registry.example.com:5000"},
      {"SPACED", "padded value"},
      {"HASH", "a#b"},
      {"URL", "postgres://u:p@db/x?sslmode=disable&a=b"},
      {"SINGLE", "no $TAG \\n escapes"},
      {"DOUBLE", "tab\there\nnext \"q\" \\ $TAG 1.2"},
      {"MULTI", "line one\nline two"},
      {"IMAGE", "registry.example.com:5000/morva:1.2"},
      {"LATER", "-x"},
      {"EMPTY", ""},
      {"YAMLISH", "value"},
      {"DUP", "second"},
  };
  EXPECT_EQ(*got, want);
}

TEST(ParseDotEnv, RejectsMalformedLines) {
  struct Case {
    std::string text, err;
  } cases[] = {
      {"A=1\nB=\"open\nC=3\n", "line 2: unterminated quoted value"},
      {"A=1\nBAD KEY=1\n", "line 2: unexpected character in variable name"},
      {"=value\n", "line 1: missing variable name"},
      {"A='x' y\n", "line 1: unexpected text after quoted value"},
      {"A=${B:?needed}\n", "line 1: required variable B is missing a value: needed"},
  };
  for (const auto& c : cases) {
    auto got = ParseDotEnv(c.text);
    // Stops the test here, since reading the error of a successful result below would make no
    // sense.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Text(), c.err) << c.text;
  }
}

TEST(ReadDotEnv, NamesTheFile) {
  auto missing = ReadDotEnv("/nonexistent/.env");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(),
            "failed to read /nonexistent/.env: open /nonexistent/.env: no such file or directory");
}

}  // namespace
}  // namespace tools::compose
