// "AES256GCM": PBKDF2-HMAC-SHA-256 key derivation and AES-256-GCM sealing.
// Decoded layout: salt (16) | nonce (12) | ciphertext | tag (16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "server/lib/vaultine/cipherctx.h"

namespace server::lib::vaultine {

inline constexpr size_t kGCMSaltSize = 16;
inline constexpr size_t kGCMNonceSize = 12;
inline constexpr size_t kGCMTagSize = 16;
inline constexpr size_t kGCMKeySize = 32;

// An AES-256-GCM instance keyed once, used to seal or open under any nonce.
class GCM {
 public:
  explicit GCM(CipherCtx ctx) : ctx_(std::move(ctx)) {}
  // Ciphertext with the tag appended.
  base::Result<std::string> Seal(std::string_view nonce, std::string_view plaintext) const;
  // Fails with "cipher: message authentication failed" on any mismatch,
  // including a sealed text too short to hold a tag.
  base::Result<std::string> Open(std::string_view nonce, std::string_view sealed) const;

 private:
  CipherCtx ctx_;
};

// Keys a GCM instance from raw key bytes (kGCMKeySize of them).
base::Result<GCM> NewGCMFromKey(const unsigned char* key);
base::Result<GCM> newGCM(std::string_view key, int64_t stretch, std::string_view salt);

base::Result<std::string> encryptGCM(std::string_view key, int64_t stretch, std::string_view plaintext);
base::Result<std::string> decryptGCM(std::string_view key, int64_t stretch, std::string_view value);

}  // namespace server::lib::vaultine
