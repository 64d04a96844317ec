/*
 * Encrypts and decrypts text with AES-256-GCM under a key derived from a passphrase and a random
 * salt. The encoded value is salt, nonce, ciphertext and tag in that order, and decryption cuts it
 * up from the front. A GCM object keeps one OpenSSL context with the key already set, and Seal and
 * Open supply just the nonce. Both change that context although they are const, so one object must
 * not be used by two threads at once.
 */
#include "server/lib/vaultine/aes256gcm.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <array>

#include "server/lib/vaultine/base64.h"
#include "server/lib/vaultine/pbkdf2.h"
#include "server/lib/vaultine/random.h"
#include "server/lib/vaultine/sslerror.h"
#include "server/lib/vaultine/vaultine.h"

namespace server::lib::vaultine {
namespace {

// Open returns this one error for input that is too short and for a failed tag check, so callers
// cannot tell them apart.
const base::Error& ErrOpen() {
  static const base::Error kE("cipher: message authentication failed");
  return kE;
}

}  // namespace

base::Result<std::string> GCM::Seal(std::string_view nonce, std::string_view plaintext) const {
  EVP_CIPHER_CTX* c = ctx_.get();
  // The null arguments keep the cipher and key set by NewGCMFromKey. OpenSSL reads kGCMNonceSize
  // bytes from the pointer, so the nonce must have that length, and it must not repeat under the
  // same key.
  if (EVP_EncryptInit_ex(c, nullptr, nullptr, nullptr, Bytes(nonce)) != 1) {
    return base::Fail(SslError("gcm: cannot set nonce"));
  }
  std::string out(plaintext.size() + kGCMTagSize, '\0');
  int n = 0;
  // For an empty plaintext n stays 0 and the output is the tag alone.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(c, Bytes(out), &n, Bytes(plaintext), static_cast<int>(plaintext.size())) != 1) {
    return base::Fail(SslError("gcm: seal failed"));
  }
  int tail = 0;
  // The tag exists only once the final call has run, and it goes right behind the ciphertext.
  if (EVP_EncryptFinal_ex(c, Bytes(out) + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kGCMTagSize, Bytes(out) + n + tail) != 1) {
    return base::Fail(SslError("gcm: seal failed"));
  }
  return out;
}

base::Result<std::string> GCM::Open(std::string_view nonce, std::string_view sealed) const {
  if (sealed.size() < kGCMTagSize) return base::Fail(ErrOpen());
  // The check above keeps this from wrapping around. Input of exactly the tag size is an empty
  // text.
  const size_t text_len = sealed.size() - kGCMTagSize;
  EVP_CIPHER_CTX* c = ctx_.get();
  // OpenSSL wants a writable tag buffer.
  std::array<unsigned char, kGCMTagSize> tag;
  std::copy_n(Bytes(sealed) + text_len, kGCMTagSize, tag.begin());
  std::string out(text_len, '\0');
  int n = 0;
  int tail = 0;
  // The order matters: the final call compares the tag, so the expected tag must be set before it.
  // Until it succeeds, the bytes in out are unverified.
  const bool ok =
      EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, Bytes(nonce)) == 1 &&
      (text_len == 0 || EVP_DecryptUpdate(c, Bytes(out), &n, Bytes(sealed), static_cast<int>(text_len)) == 1) &&
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kGCMTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(c, Bytes(out) + n, &tail) == 1;
  // A failed open can leave entries in OpenSSL's per-thread error queue, which a later reader
  // would take for its own.
  ERR_clear_error();
  if (!ok) {
    // Text that failed the tag check is wiped and never reaches the caller.
    OPENSSL_cleanse(out.data(), out.size());
    return base::Fail(ErrOpen());
  }
  return out;
}

base::Result<GCM> NewGCMFromKey(const unsigned char* key) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) {
    return base::Fail(base::Wrap("failed to create cipher", SslError("aes: cannot set up")));
  }
  // The nonce size can be set only after the cipher is chosen, so the key follows in a separate
  // call.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGCMNonceSize, nullptr) != 1) {
    return base::Fail(base::Wrap("failed to create gcm", SslError("gcm: cannot set nonce size")));
  }
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nullptr) != 1) {
    return base::Fail(base::Wrap("failed to create cipher", SslError("aes: cannot set key")));
  }
  return GCM(std::move(ctx));
}

base::Result<GCM> newGCM(std::string_view key, int64_t stretch, std::string_view salt) {
  std::array<unsigned char, kGCMKeySize> derived;
  // The stretch must not be negative, as the cast would turn it into a huge round count.
  auto ok = Pbkdf2Sha256(key, salt, static_cast<uint64_t>(stretch), derived.data(), derived.size());
  if (!ok) return base::Fail(base::Wrap("failed to derive the key", ok.error()));
  auto gcm = NewGCMFromKey(derived.data());
  // The context has its own key schedule by now, so the derived key is wiped whether or not the
  // setup worked.
  OPENSSL_cleanse(derived.data(), derived.size());
  return gcm;
}

base::Result<std::string> encryptGCM(std::string_view key, int64_t stretch, std::string_view plaintext) {
  auto salt = ReadRandom(kGCMSaltSize);
  if (!salt) return base::Fail(base::Wrap("failed to read for salt", salt.error()));
  auto gcm = newGCM(key, stretch, *salt);
  if (!gcm) return base::Fail(gcm.error());
  // The salt is new on each call as well, so each value gets its own derived key besides its own
  // nonce.
  auto nonce = ReadRandom(kGCMNonceSize);
  if (!nonce) return base::Fail(base::Wrap("failed to read for nonce", nonce.error()));
  auto sealed = gcm->Seal(*nonce, plaintext);
  if (!sealed) return base::Fail(sealed.error());
  return EncodeBase64(*salt + *nonce + *sealed);
}

base::Result<std::string> decryptGCM(std::string_view key, int64_t stretch, std::string_view value) {
  auto raw = DecodeBase64(value);
  if (!raw) return base::Fail(base::Wrap("failed to decode base64", raw.error()));
  std::string_view data = *raw;
  if (data.size() < kGCMSaltSize) return base::Fail(Malformed("shorter than the salt"));
  // Deriving the key needs the salt alone, so a value cut off within the nonce is rejected only
  // after that work.
  auto gcm = newGCM(key, stretch, data.substr(0, kGCMSaltSize));
  if (!gcm) return base::Fail(gcm.error());
  // Dropping the salt makes the nonce start at offset 0. What follows the nonce is ciphertext and
  // tag, whose length Open checks itself.
  data.remove_prefix(kGCMSaltSize);
  if (data.size() < kGCMNonceSize) return base::Fail(Malformed("shorter than the nonce"));
  auto opened = gcm->Open(data.substr(0, kGCMNonceSize), data.substr(kGCMNonceSize));
  if (!opened) return base::Fail(base::Wrap("failed to decrypt", opened.error()));
  return opened;
}

}  // namespace server::lib::vaultine
