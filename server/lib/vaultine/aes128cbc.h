// "AES128CBC": the salted layout of OpenSSL's `enc` command with MD5 as the
// digest, so that at stretch 1 values pass between the two either way.
// Decoded layout: "Salted__" | salt (8) | AES-128-CBC ciphertext (n * 16).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/error.h"

namespace server::lib::vaultine {

inline constexpr std::string_view kCBCMagic = "Salted__";
inline constexpr size_t kCBCSaltSize = 8;
inline constexpr size_t kCBCBlockSize = 16;

// EVP_BytesToKey with MD5: 16 key bytes followed by 16 IV bytes. `count`
// is the number of MD5 rounds per block, at least 1.
std::array<unsigned char, 32> evpBytesToKey(std::string_view passphrase, std::string_view salt, int64_t count);

// Adds 1 to `block` bytes of value n; a full block when already aligned.
void pkcs7Pad(std::string& text, size_t block);
// Checks every padding byte, whatever the first mismatch, so a wrong key
// costs the same time whichever byte is off.
base::Result<std::string> pkcs7Unpad(std::string text, size_t block);

base::Result<std::string> encryptCBC(std::string_view key, int64_t stretch, std::string_view plaintext);
base::Result<std::string> decryptCBC(std::string_view key, int64_t stretch, std::string_view value);

}  // namespace server::lib::vaultine
