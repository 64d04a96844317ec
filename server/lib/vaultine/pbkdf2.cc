/*
 * Derives key bytes through OpenSSL's EVP_KDF interface: fetch the algorithm, create a context,
 * then derive in one call from a parameter list.
 */
#include "server/lib/vaultine/pbkdf2.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

#include "server/lib/vaultine/sslerror.h"

namespace server::lib::vaultine {
namespace {

// One deleter serves both handle types; the pointer's type selects the overload.
struct KdfDeleter {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

}  // namespace

base::Result<void> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint64_t iterations,
                                unsigned char* out, size_t out_len) {
  std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
  if (!kdf) return base::Fail(SslError("PBKDF2 unavailable"));
  std::unique_ptr<EVP_KDF_CTX, KdfDeleter> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return base::Fail(SslError("PBKDF2 unavailable"));
  // The SP 800-132 lower bounds (1000 iterations, 128-bit salt) would reject
  // stretches and salts that stored values legitimately use.
  int pkcs5 = 1;
  // A writable array, as OpenSSL's constructor takes a plain char pointer. The length 0 passed
  // with it makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  // The entries point at the caller's bytes and at the locals above without copying them, so all
  // of these must stay alive until EVP_KDF_derive returns.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()), password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_KDF_derive(ctx.get(), out, out_len, params) != 1) {
    return base::Fail(SslError("PBKDF2 derivation failed"));
  }
  return {};
}

}  // namespace server::lib::vaultine
