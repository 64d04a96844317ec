/*
 * Encrypts and decrypts text with AES-128-CBC under a key and IV derived from a passphrase and a
 * salt. Encryption draws a new salt, derives the key, pads the text, runs the cipher and encodes
 * header, salt and ciphertext as base64. Decryption takes the same steps backwards and checks the
 * layout before it derives anything. The stretch count is not stored in the value, so both sides
 * must pass the same one.
 */
#include "server/lib/vaultine/aes128cbc.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <algorithm>
#include <memory>

#include "base/gotext/strconv.h"
#include "server/lib/vaultine/base64.h"
#include "server/lib/vaultine/cipherctx.h"
#include "server/lib/vaultine/random.h"
#include "server/lib/vaultine/sslerror.h"
#include "server/lib/vaultine/vaultine.h"

namespace server::lib::vaultine {
namespace {

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Wipes the derived key and IV however the caller leaves.
struct KeyIV {
  std::array<unsigned char, 32> bytes;
  ~KeyIV() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  const unsigned char* Key() const { return bytes.data(); }
  const unsigned char* Iv() const { return bytes.data() + 16; }
};

// Runs AES-128-CBC without OpenSSL's own padding over a block-aligned text.
base::Result<std::string> RunCBC(const KeyIV& kiv, std::string_view in, bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // Padding is switched off because the callers pad and unpad themselves. With it on, encryption
  // would write one more block than the output buffer holds.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kiv.Key(), kiv.Iv(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return base::Fail(base::Wrap("failed to create cipher", SslError("aes: cannot set up")));
  }
  // Without padding, CBC output is exactly as long as its input: 32 bytes in, 32 bytes out.
  std::string out(in.size(), '\0');
  int n = 0;
  int tail = 0;
  if (EVP_CipherUpdate(ctx.get(), Bytes(out), &n, Bytes(in), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), Bytes(out) + n, &tail) != 1) {
    // When decrypting, the buffer may already hold plaintext, so it is wiped before the error is
    // returned.
    OPENSSL_cleanse(out.data(), out.size());
    return base::Fail(SslError("aes: cbc failed"));
  }
  return out;
}

}  // namespace

std::array<unsigned char, 32> evpBytesToKey(std::string_view passphrase, std::string_view salt, int64_t count) {
  std::array<unsigned char, 32> out{};
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  const EVP_MD* md5 = EVP_md5();
  unsigned char d[MD5_DIGEST_LENGTH];
  unsigned int dlen = 0;
  // Each pass yields 16 bytes, so two passes fill the key and then the IV. The first hashes
  // passphrase and salt, the second puts the first digest in front of them.
  for (size_t filled = 0; filled < out.size(); filled += MD5_DIGEST_LENGTH) {
    EVP_DigestInit_ex(ctx.get(), md5, nullptr);
    if (filled > 0) EVP_DigestUpdate(ctx.get(), d, dlen);
    EVP_DigestUpdate(ctx.get(), passphrase.data(), passphrase.size());
    EVP_DigestUpdate(ctx.get(), salt.data(), salt.size());
    EVP_DigestFinal_ex(ctx.get(), d, &dlen);
    // The digest above is round one, so a count of 1 skips this loop and a count of 3 hashes the
    // digest twice more.
    for (int64_t i = 1; i < count; ++i) {
      EVP_DigestInit_ex(ctx.get(), md5, nullptr);
      EVP_DigestUpdate(ctx.get(), d, dlen);
      EVP_DigestFinal_ex(ctx.get(), d, &dlen);
    }
    std::copy_n(d, MD5_DIGEST_LENGTH, out.begin() + filled);
  }
  OPENSSL_cleanse(d, sizeof d);
  return out;
}

void pkcs7Pad(std::string& text, size_t block) {
  // With a block of 16, 5 bytes of text get 11 bytes of value 11, and 16 bytes get 16 more. The
  // block size must fit in one byte.
  const size_t n = block - text.size() % block;
  text.append(n, static_cast<char>(n));
}

base::Result<std::string> pkcs7Unpad(std::string text, size_t block) {
  // Every rejection wipes the decrypted text first.
  auto reject = [&text](std::string_view why) {
    OPENSSL_cleanse(text.data(), text.size());
    return base::Fail(Malformed(why));
  };
  if (text.empty() || text.size() % block != 0) return reject("not a block multiple");
  const size_t n = static_cast<unsigned char>(text.back());
  // The text holds at least one block by now, so a length within the block keeps the start index
  // below from going under zero.
  if (n == 0 || n > block) return reject("bad padding length");
  unsigned char diff = 0;
  for (size_t i = text.size() - n; i < text.size(); ++i) {
    diff |= static_cast<unsigned char>(text[i]) ^ static_cast<unsigned char>(n);
  }
  if (diff != 0) return reject("bad padding bytes");
  // Shrinking the string leaves the old bytes in its buffer, so the padding is cleared first.
  OPENSSL_cleanse(text.data() + text.size() - n, n);
  text.resize(text.size() - n);
  return text;
}

base::Result<std::string> encryptCBC(std::string_view key, int64_t stretch, std::string_view plaintext) {
  auto salt = ReadRandom(kCBCSaltSize);
  if (!salt) return base::Fail(base::Wrap("failed to read for salt", salt.error()));
  const KeyIV kiv{evpBytesToKey(key, *salt, stretch)};
  std::string padded(plaintext);
  pkcs7Pad(padded, kCBCBlockSize);
  auto sealed = RunCBC(kiv, padded, true);
  // The padded copy holds the plaintext, so it is wiped before the result is checked, on success
  // and failure alike.
  OPENSSL_cleanse(padded.data(), padded.size());
  if (!sealed) return base::Fail(sealed.error());
  return EncodeBase64(std::string(kCBCMagic) + *salt + *sealed);
}

base::Result<std::string> decryptCBC(std::string_view key, int64_t stretch, std::string_view value) {
  auto raw = DecodeBase64(value);
  if (!raw) return base::Fail(base::Wrap("failed to decode base64", raw.error()));
  // A view into raw, which must stay alive until the body has been decrypted.
  std::string_view data = *raw;
  const size_t header = kCBCMagic.size() + kCBCSaltSize;
  if (data.size() < header) return base::Fail(Malformed("shorter than the salt header"));
  if (data.substr(0, kCBCMagic.size()) != kCBCMagic) {
    return base::Fail(Malformed("missing the " + base::Quote(kCBCMagic) + " header"));
  }
  const std::string_view body = data.substr(header);
  // RunCBC needs whole blocks, and even an empty plaintext was padded to 16 bytes, so an empty
  // body cannot be valid.
  if (body.empty() || body.size() % kCBCBlockSize != 0) {
    return base::Fail(Malformed("ciphertext is not a block multiple"));
  }
  const KeyIV kiv{evpBytesToKey(key, data.substr(kCBCMagic.size(), kCBCSaltSize), stretch)};
  auto opened = RunCBC(kiv, body, false);
  if (!opened) return base::Fail(opened.error());
  auto plain = pkcs7Unpad(std::move(*opened), kCBCBlockSize);
  return plain;
}

}  // namespace server::lib::vaultine
