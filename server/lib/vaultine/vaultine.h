// Password encryption under a shared passphrase ("key") and key-derivation
// iteration count ("stretch"), in the two formats the server's
// password-retention settings name. Values are standard Base64 text.
//
//   auto v = Encrypt("AES256GCM", passphrase, 1000, "s3cret");
//   auto p = Decrypt("AES256GCM", passphrase, 1000, *v);
//
// Every function is stateless and safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"

namespace server::lib::vaultine {

// Sentinels, recognisable with Error::Is inside wrapped errors.
inline const base::Error ErrKeyEmpty("key is empty");
inline const base::Error ErrStretchTooSmall("stretch must be at least 1");
inline const base::Error ErrUnknownAlgorithm("unknown algorithm");
inline const base::Error ErrMalformed("malformed encrypted value");

// "malformed encrypted value: <detail>", wrapping ErrMalformed.
base::Error Malformed(std::string_view detail);

// "AES256GCM", "AES128CBC": the order every help text lists them in.
std::vector<std::string> Algorithms();

// Plaintext and values are taken byte for byte. A failure leaves no result;
// its error wraps the sentinel or the underlying library cause.
base::Result<std::string> Encrypt(std::string_view algorithm, std::string_view key, int64_t stretch,
                                  std::string_view plaintext);
base::Result<std::string> Decrypt(std::string_view algorithm, std::string_view key, int64_t stretch,
                                  std::string_view value);

}  // namespace server::lib::vaultine
