/*
 * Tests the Base64 codec against known texts in both directions, then pins down which malformed
 * texts fail and at which offset. The last test puts line breaks inside quanta and between padding
 * characters.
 */
#include "server/lib/vaultine/base64.h"

#include <gtest/gtest.h>

#include "base/gotext/strconv.h"

namespace server::lib::vaultine {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  // The lengths cover all three padding forms. The last case needs its explicit length because it
  // ends in a NUL byte, and its high bytes would expose sign extension in the encoder.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(EncodeBase64(plain), text);
    auto back = DecodeBase64(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, plain);
  }
}

// Offset -1 means the text decodes; any other is the offset the error
// names: the byte out of place, or for a text cut short the start of its
// unfinished quantum.
TEST(Base64, ReportsTheOffendingOffset) {
  // "AA=" reports 3, the text's length, because the second '=' is missing; "AA=\n\n" reports 5 for
  // the same reason. "AA\n" reports 1: three characters consumed less two symbols.
  const std::pair<std::string, int> cases[] = {
      {"", -1},         {"\n", -1},         {"AAA=\n", -1},   {"AAAA\n", -1},    {"!!!!", 0},
      {"====", 0},      {"x===", 1},        {"=AAA", 0},      {"A=AA", 1},       {"AA=A", 2},
      {"AA==A", 4},     {"AAA=AAAA", 4},    {"AAAAA", 4},     {"AAAAAA", 4},     {"A=", 1},
      {"A==", 1},       {"AA=", 3},         {"AA==", -1},     {"AAA=", -1},      {"AAAA", -1},
      {"AAAAAA=", 7},   {"YWJjZA=====", 8}, {"A!\n", 1},      {"A=\n", 1},       {"AA=\n\n", 5},
      {"AA=\r\n=", -1}, {"AA\n", 1},        {"Zm9v YmFy", 4}, {"Zm9v\tYmFy", 4}, {std::string("Zm\0v", 4), 2},
      {"Zm9-", 3},
  };
  for (const auto& [text, offset] : cases) {
    auto got = DecodeBase64(text);
    if (offset < 0) {
      EXPECT_TRUE(got.has_value()) << base::Quote(text) << ": " << got.error().Text();
    } else {
      ASSERT_FALSE(got.has_value()) << base::Quote(text);
      EXPECT_EQ(got.error().Text(), "illegal base64 data at input byte " + std::to_string(offset)) << base::Quote(text);
    }
  }
}

TEST(Base64, SkipsLineBreaksAnywhere) {
  auto got = DecodeBase64("Zm\r\n9vY\nmFy\r\n");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "foobar");
  // The break falls between the two '=' characters, where the decoder skips newlines in a separate
  // step.
  got = DecodeBase64("Zm9vYg=\n=\n");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "foob");
}

}  // namespace
}  // namespace server::lib::vaultine
