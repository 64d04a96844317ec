#include "server/core/setting/system/x509.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace server::core::setting::system {

namespace {

struct PemBlock {
  std::string type;
  std::string text;  // the whole block, BEGIN to END lines
};

// The PEM blocks of text, in order.
std::vector<PemBlock> PemBlocks(std::string_view text) {
  std::vector<PemBlock> out;
  size_t at = 0;
  static constexpr std::string_view kBegin = "-----BEGIN ";
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    const size_t type_start = at + kBegin.size();
    const size_t type_end = text.find("-----", type_start);
    if (type_end == std::string_view::npos) break;
    const std::string type(text.substr(type_start, type_end - type_start));
    const std::string end_line = "-----END " + type + "-----";
    const size_t end = text.find(end_line, type_end);
    if (end == std::string_view::npos) break;
    out.push_back({type, std::string(text.substr(at, end + end_line.size() - at))});
    at = end + end_line.size();
  }
  return out;
}

std::string Types(const std::vector<std::string>& skipped) {
  std::string out = "[";
  for (size_t i = 0; i < skipped.size(); ++i) {
    if (i > 0) out += ' ';
    out += skipped[i];
  }
  return out + "]";
}

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

X509Ptr ReadCertificate(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

// The pair's problem, without any of the key's text.
base::Result<void> LoadPair(std::string_view cert_pem, std::string_view key_pem) {
  const auto cert_blocks = PemBlocks(cert_pem);
  std::vector<std::string> skipped;
  const PemBlock* cert = nullptr;
  for (const PemBlock& b : cert_blocks) {
    if (b.type == "CERTIFICATE") {
      cert = &b;
      break;
    }
    skipped.push_back(b.type);
  }
  if (cert == nullptr) {
    if (skipped.empty()) return base::Fail("tls: failed to find any PEM data in certificate input");
    return base::Fail(
        "tls: failed to find \"CERTIFICATE\" PEM block in certificate input after skipping PEM blocks of the "
        "following types: " +
        Types(skipped));
  }
  const auto key_blocks = PemBlocks(key_pem);
  skipped.clear();
  const PemBlock* key = nullptr;
  for (const PemBlock& b : key_blocks) {
    if (b.type == "PRIVATE KEY" || b.type.ends_with(" PRIVATE KEY")) {
      key = &b;
      break;
    }
    skipped.push_back(b.type);
  }
  if (key == nullptr) {
    if (skipped.empty()) return base::Fail("tls: failed to find any PEM data in key input");
    if (skipped.size() == 1 && skipped[0] == "CERTIFICATE") {
      return base::Fail("tls: found a certificate rather than a key in the PEM for the private key");
    }
    return base::Fail(
        "tls: failed to find PEM block with type ending in \"PRIVATE KEY\" in key input after skipping PEM blocks "
        "of the following types: " +
        Types(skipped));
  }
  X509Ptr x509 = ReadCertificate(cert->text);
  if (!x509) return base::Fail("x509: malformed certificate");
  BioPtr kbio(BIO_new_mem_buf(key->text.data(), static_cast<int>(key->text.size())), &BIO_free);
  KeyPtr pkey(kbio ? PEM_read_bio_PrivateKey(kbio.get(), nullptr, nullptr, const_cast<char*>("")) : nullptr,
              &EVP_PKEY_free);
  ERR_clear_error();
  if (!pkey) return base::Fail("tls: failed to parse private key");
  EVP_PKEY* pub = X509_get0_pubkey(x509.get());
  if (pub == nullptr) return base::Fail("x509: cannot read the certificate's public key");
  if (EVP_PKEY_eq(pub, pkey.get()) != 1) {
    ERR_clear_error();
    return base::Fail("tls: private key does not match public key");
  }
  return {};
}

}  // namespace

base::Result<void> CheckX509KeyPair(std::string_view cert_pem, std::string_view key_pem) {
  if (auto r = LoadPair(cert_pem, key_pem); !r)
    return base::Fail(base::Wrap("failed to load x509 key pair", r.error()));
  for (const PemBlock& b : PemBlocks(cert_pem)) {
    if (b.type != "CERTIFICATE") continue;
    if (!ReadCertificate(b.text)) {
      ERR_clear_error();
      return base::Fail(base::Wrap("failed to parse the certificate", base::Error("x509: malformed certificate")));
    }
    break;
  }
  return {};
}

}  // namespace server::core::setting::system
