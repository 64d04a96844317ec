/*
 * Returns n bytes filled by OpenSSL's generator; a failed call yields an error, so callers never
 * receive the zero-filled buffer.
 */
#include "server/lib/vaultine/random.h"

#include <openssl/rand.h>

#include "server/lib/vaultine/sslerror.h"

namespace server::lib::vaultine {

base::Result<std::string> ReadRandom(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    return base::Fail(SslError("random source unavailable"));
  }
  return out;
}

}  // namespace server::lib::vaultine
