/*
 * Joins user and password with a colon and base64-encodes the bytes through OpenSSL.
 */
#include "base/http/basic_auth.h"

#include <openssl/evp.h>

namespace base::http {

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  const std::string in = std::string(user) + ":" + std::string(password);
  // Rounds up to three-byte groups (19 bytes give 28 characters); the encoder's closing NUL lands
  // on the string's own terminator.
  std::string out(4 * ((in.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return "Basic " + out;
}

}  // namespace base::http
