// Owning handle for an OpenSSL cipher context; freeing also wipes the key
// schedule it holds.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace server::lib::vaultine {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

}  // namespace server::lib::vaultine
