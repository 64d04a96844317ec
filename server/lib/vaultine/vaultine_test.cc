/*
 * Exercises Encrypt and Decrypt through their public interface: layout sizes, fresh randomness,
 * tolerance of line breaks, and the error for each kind of bad input. Ordinary values come from
 * Encrypt itself. Values that Encrypt would not produce, such as wrong padding, are built by
 * CraftCBC, which encrypts chosen blocks with the same key derivation, so that Decrypt gets past
 * the cipher and reaches its padding checks.
 */
#include "server/lib/vaultine/vaultine.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "server/lib/vaultine/aes128cbc.h"
#include "server/lib/vaultine/base64.h"

namespace server::lib::vaultine {
namespace {

constexpr char kGCM[] = "AES256GCM";
constexpr char kCBC[] = "AES128CBC";

// Uses EXPECT because the ASSERT macros only work in functions returning void. A failed decode
// gives 0, which matches no expected size.
size_t DecodedSize(const std::string& value) {
  auto raw = DecodeBase64(value);
  EXPECT_TRUE(raw.has_value());
  return raw ? raw->size() : 0;
}

TEST(Vaultine, ListsAlgorithmsInOrder) {
  EXPECT_EQ(Algorithms(), (std::vector<std::string>{"AES256GCM", "AES128CBC"}));
}

TEST(Vaultine, RoundTripsWithExactLayoutSizes) {
  struct Case {
    const char* algorithm;
    std::string plain;
    size_t decoded;
  };
  // GCM adds 16 + 12 + 16 bytes, so 8 bytes of text become 52. CBC adds a 16-byte header and salt,
  // then pads: 15 bytes fill one block for 32 in all, while 16 bytes need a whole extra block for
  // 48. The texts with NUL bytes carry explicit lengths so that they are not cut short.
  const Case cases[] = {
      {kGCM, "", 44},
      {kGCM, "12345678", 52},
      {kGCM, std::string("a\0b\r\nc\xff", 7), 51},
      {kCBC, "", 32},
      {kCBC, "0123456789abcdef", 48},
      {kCBC, "fifteen bytes!!", 32},
      {kCBC, std::string("\0\r\n\x10", 4), 32},
  };
  for (const auto& c : cases) {
    auto value = Encrypt(c.algorithm, "pass phrase", 3, c.plain);
    ASSERT_TRUE(value.has_value()) << value.error().Text();
    EXPECT_EQ(value->find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodedSize(*value), c.decoded) << c.algorithm << " " << c.plain.size();
    auto back = Decrypt(c.algorithm, "pass phrase", 3, *value);
    ASSERT_TRUE(back.has_value()) << back.error().Text();
    EXPECT_EQ(*back, c.plain);
  }
  auto cbc = Encrypt(kCBC, "k", 1, "");
  ASSERT_TRUE(cbc.has_value());
  EXPECT_EQ(DecodeBase64(*cbc)->substr(0, 8), "Salted__");
}

// With key, stretch and text all equal, only the random salt or nonce can make the two values
// differ.
TEST(Vaultine, FreshSaltAndNonceEveryTime) {
  for (const char* algorithm : {kGCM, kCBC}) {
    auto a = Encrypt(algorithm, "k", 1, "same");
    auto b = Encrypt(algorithm, "k", 1, "same");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b) << algorithm;
  }
}

TEST(Vaultine, ValueSplitOverLinesDecrypts) {
  for (const char* algorithm : {kGCM, kCBC}) {
    auto value = Encrypt(algorithm, "k", 2, "a password of some length");
    ASSERT_TRUE(value.has_value());
    std::string wrapped;
    // Ten is not a multiple of four, so the breaks also land inside Base64 quanta.
    for (size_t i = 0; i < value->size(); i += 10) wrapped += value->substr(i, 10) + "\r\n";
    auto back = Decrypt(algorithm, "k", 2, wrapped);
    ASSERT_TRUE(back.has_value()) << back.error().Text();
    EXPECT_EQ(*back, "a password of some length");
  }
}

// "Salted__", the salt and `blocks` encrypted without padding under
// key/stretch: lets a test choose exactly what the decrypted tail holds.
std::string CraftCBC(std::string_view key, int64_t stretch, const std::string& blocks) {
  const std::string salt = "saltsalt";
  // The first 16 bytes are the key and the next 16 the IV, which is why the cipher is given data()
  // + 16 below.
  const auto kiv = evpBytesToKey(key, salt, stretch);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kiv.data(), kiv.data() + 16);
  // With padding off, EVP_EncryptUpdate emits all whole blocks at once and no final call is
  // needed. This holds only if `blocks` is a multiple of 16 bytes long.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(blocks.size(), '\0');
  int n = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(blocks.data()), static_cast<int>(blocks.size()));
  EVP_CIPHER_CTX_free(ctx);
  return EncodeBase64("Salted__" + salt + out);
}

TEST(Vaultine, FailsWithTheRightErrorInOrderOfChecks) {
  // Sealed at stretch 1000 under "k". Rows below open it at 999 and under "K"; either change
  // derives another key, which shows up only as a failed tag.
  auto gcm = Encrypt(kGCM, "k", 1000, "secret");
  auto cbc = Encrypt(kCBC, "k", 1, "secret");
  ASSERT_TRUE(gcm && cbc);
  // Header and salt with no ciphertext at all. Zero is a multiple of the block size, yet this must
  // still be rejected.
  const std::string sixteen = EncodeBase64("Salted__12345678");
  struct Case {
    const char* algorithm;
    std::string key;
    int64_t stretch;
    std::string value;
    std::string want;
    const base::Error* sentinel;
  };
  // Rows follow the order of the checks: parameters, name, Base64, layout, then the cipher. The
  // first row also has an unknown name and a zero stretch, but the key must be reported. For GCM,
  // 27 bytes leave the nonce one short, while 43 leave the tag one short, which counts as an
  // authentication failure and not as a malformed value. In the padding rows the last byte is the
  // claimed length: 0 and 0x11 (17) lie outside 1 to 16, and "\x02\x03\x03" claims three bytes of
  // which the first differs.
  const Case cases[] = {
      {"nope", "", 0, "", "key is empty", &ErrKeyEmpty},
      {kGCM, "k", 0, "", "stretch must be at least 1", &ErrStretchTooSmall},
      {kCBC, "k", -5, "", "stretch must be at least 1", &ErrStretchTooSmall},
      {"aes256gcm", "k", 1, "", "unknown algorithm: \"aes256gcm\"", &ErrUnknownAlgorithm},
      {"AES256GCM ", "k", 1, "", "unknown algorithm: \"AES256GCM \"", &ErrUnknownAlgorithm},
      {kGCM, "k", 1, "", "malformed encrypted value: shorter than the salt", &ErrMalformed},
      {kCBC, "k", 1, "", "malformed encrypted value: shorter than the salt header", &ErrMalformed},
      {kGCM, "k", 1, "abc!", "failed to decode base64: illegal base64 data at input byte 3", nullptr},
      {kCBC, "k", 1, "U2FsdGVk X18=", "failed to decode base64: illegal base64 data at input byte 8", nullptr},
      {kGCM, "k", 1, EncodeBase64(std::string(27, 'x')), "malformed encrypted value: shorter than the nonce",
       &ErrMalformed},
      {kGCM, "k", 1, EncodeBase64(std::string(28 + 15, 'x')),
       "failed to decrypt: cipher: message authentication failed", nullptr},
      {kGCM, "k", 999, *gcm, "failed to decrypt: cipher: message authentication failed", nullptr},
      {kGCM, "K", 1000, *gcm, "failed to decrypt: cipher: message authentication failed", nullptr},
      {kCBC, "k", 1, EncodeBase64("Salted_!12345678" + std::string(16, 'x')),
       "malformed encrypted value: missing the \"Salted__\" header", &ErrMalformed},
      {kCBC, "k", 1, sixteen, "malformed encrypted value: ciphertext is not a block multiple", &ErrMalformed},
      {kCBC, "k", 1, EncodeBase64("Salted__12345678" + std::string(17, 'x')),
       "malformed encrypted value: ciphertext is not a block multiple", &ErrMalformed},
      {kCBC, "k", 1, CraftCBC("k", 1, std::string(16, '\0')), "malformed encrypted value: bad padding length",
       &ErrMalformed},
      {kCBC, "k", 7, CraftCBC("k", 7, std::string(15, 'a') + "\x11"), "malformed encrypted value: bad padding length",
       &ErrMalformed},
      {kCBC, "k", 1, CraftCBC("k", 1, std::string(13, 'a') + "\x02\x03\x03"),
       "malformed encrypted value: bad padding bytes", &ErrMalformed},
      {kCBC, "k", 1, CraftCBC("k", 1, std::string(29, 'a') + "\x04\x03\x03"),
       "malformed encrypted value: bad padding bytes", &ErrMalformed},
  };
  for (const auto& c : cases) {
    auto got = Decrypt(c.algorithm, c.key, c.stretch, c.value);
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_EQ(got.error().Text(), c.want);
    // Null for Base64 and authentication failures, where only the text is compared.
    if (c.sentinel) {
      EXPECT_TRUE(got.error().Is(*c.sentinel)) << c.want;
    }
  }
  // Encrypt runs the same parameter checks.
  EXPECT_EQ(Encrypt("nope", "", 1, "x").error().Text(), "key is empty");
  EXPECT_EQ(Encrypt(kGCM, "k", 0, "x").error().Text(), "stretch must be at least 1");
  EXPECT_TRUE(Encrypt("aes128cbc", "k", 1, "x").error().Is(ErrUnknownAlgorithm));
}

TEST(Vaultine, FullBlockOfPaddingGivesEmptyText) {
  // Sixteen bytes of 0x10 are one block made up of padding alone, so nothing remains once it is
  // removed.
  auto got = Decrypt(kCBC, "k", 1, CraftCBC("k", 1, std::string(16, '\x10')));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, "");
  // The other extreme: a single padding byte after 15 bytes of text.
  got = Decrypt(kCBC, "k", 1, CraftCBC("k", 1, "abcdefghijklmno\x01"));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "abcdefghijklmno");
}

TEST(Vaultine, Pkcs7UnpadNeedsWholeBlocks) {
  // The strings of 15 and 17 bytes end in valid one-byte padding, so only the length check can
  // reject them. The empty string is refused too, because padded text has at least one block.
  for (std::string text : {std::string(), std::string(15, '\x01'), std::string(17, '\x01')}) {
    auto got = pkcs7Unpad(text, 16);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "malformed encrypted value: not a block multiple");
  }
}

}  // namespace
}  // namespace server::lib::vaultine
