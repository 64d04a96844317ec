// Known-answer tests: the derivations and ciphers against published vectors
// and OpenSSL's own EVP_BytesToKey, so the formats are byte-identical to the
// standard algorithms.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "server/lib/vaultine/aes128cbc.h"
#include "server/lib/vaultine/aes256gcm.h"
#include "server/lib/vaultine/pbkdf2.h"

namespace server::lib::vaultine {
namespace {

// Two lower-case digits per byte, high half first. Iterating as unsigned char keeps bytes from
// 0x80 up from giving a negative index.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Inverse of Hex. An odd last digit is ignored, and std::stoi throws if a pair does not start with
// a hex digit.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// RFC 7914 section 11 and the commonly published PBKDF2-HMAC-SHA-256 set.
TEST(KnownAnswer, Pbkdf2HmacSha256) {
  struct Case {
    std::string password, salt;
    uint64_t iterations;
    std::string want;
  };
  // A four-byte salt with one or two iterations lies below the bounds that Pbkdf2Sha256 switches
  // off, so these rows also fail if that setting is lost.
  const Case cases[] = {
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
  };
  for (const auto& c : cases) {
    // The expected text sets the output length: 64 digits ask for 32 bytes, one SHA-256 block; 128
    // ask for 64, two blocks; 80 ask for 40, which cuts the second block short.
    std::string out(c.want.size() / 2, '\0');
    ASSERT_TRUE(
        Pbkdf2Sha256(c.password, c.salt, c.iterations, reinterpret_cast<unsigned char*>(out.data()), out.size()));
    EXPECT_EQ(Hex(out), c.want) << c.password << "/" << c.iterations;
  }
}

// The published AES-256-GCM test cases 13 to 15 of McGrew and Viega (no additional data).
TEST(KnownAnswer, Aes256GcmSealAndOpen) {
  struct Case {
    std::string key, nonce, plain, cipher, tag;
  };
  const std::string zero_key(64, '0');
  const std::string feff_key = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  // The last row's 64-byte plaintext spans four AES blocks, so it also exercises the counter
  // moving on from block to block.
  const Case cases[] = {
      {zero_key, "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {zero_key, "000000000000000000000000", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
       "d0d1c8a799996bf0265b98b5d48ab919"},
      {feff_key, "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& c : cases) {
    // Sixty-four hex digits become the 32 bytes NewGCMFromKey expects. It takes a bare pointer, so
    // it has no way to notice a shorter string.
    const std::string key = Unhex(c.key);
    auto gcm = NewGCMFromKey(reinterpret_cast<const unsigned char*>(key.data()));
    ASSERT_TRUE(gcm.has_value());
    auto sealed = gcm->Seal(Unhex(c.nonce), Unhex(c.plain));
    ASSERT_TRUE(sealed.has_value());
    // Seal returns a single string with the tag last, hence the joined expectation.
    EXPECT_EQ(Hex(*sealed), c.cipher + c.tag);
    // The same instance opens after sealing: one key schedule serves both.
    auto opened = gcm->Open(Unhex(c.nonce), *sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(Hex(*opened), c.plain);
  }
}

TEST(KnownAnswer, Aes256GcmOpenRejectsAnyChange) {
  const std::string key(32, '\0');
  const std::string nonce(12, '\0');
  auto gcm = NewGCMFromKey(reinterpret_cast<const unsigned char*>(key.data()));
  ASSERT_TRUE(gcm.has_value());
  // The sealed text of the second case above: 16 bytes of ciphertext, then the 16-byte tag. The
  // loop's 32 passes therefore alter both parts.
  const std::string sealed = Unhex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  for (size_t i = 0; i < sealed.size(); ++i) {
    std::string altered = sealed;
    // Flips one bit in a fresh copy, so each pass differs from the valid text in exactly one
    // place.
    altered[i] ^= 1;
    auto got = gcm->Open(nonce, altered);
    ASSERT_FALSE(got.has_value()) << i;
    EXPECT_EQ(got.error().Text(), "cipher: message authentication failed");
  }
  // Fifteen bytes cannot hold the 16-byte tag, which must come back as an error and not as an
  // out-of-range read.
  EXPECT_FALSE(gcm->Open(nonce, sealed.substr(0, 15)).has_value());
}

// OpenSSL's function serves as the reference. It writes key and IV to separate buffers, while
// evpBytesToKey returns them in one run, the key in bytes 0 to 15 and the IV in 16 to 31.
TEST(KnownAnswer, EvpBytesToKeyMatchesOpenSSL) {
  const std::string salt = Unhex("0102030405060708");
  // Each 16-byte MD5 digest is rehashed until it has been through `count` rounds. Key and IV take
  // one digest each, so the IV comparison also checks how the second digest is chained to the
  // first.
  for (int count : {1, 2, 3, 1000}) {
    for (std::string pass : {"x", "correct horse battery staple"}) {
      unsigned char key[16], iv[16];
      // The return value is the key length alone, 16 for AES-128, not key plus IV. The salt is
      // passed without a length because the function reads exactly 8 bytes.
      ASSERT_EQ(EVP_BytesToKey(EVP_aes_128_cbc(), EVP_md5(), reinterpret_cast<const unsigned char*>(salt.data()),
                               reinterpret_cast<const unsigned char*>(pass.data()), static_cast<int>(pass.size()),
                               count, key, iv),
                16);
      auto got = evpBytesToKey(pass, salt, count);
      // The explicit length matters, since derived bytes may include a NUL.
      EXPECT_EQ(Hex({reinterpret_cast<char*>(got.data()), 16}), Hex({reinterpret_cast<char*>(key), 16})) << count;
      EXPECT_EQ(Hex({reinterpret_cast<char*>(got.data()) + 16, 16}), Hex({reinterpret_cast<char*>(iv), 16})) << count;
    }
  }
}

}  // namespace
}  // namespace server::lib::vaultine
