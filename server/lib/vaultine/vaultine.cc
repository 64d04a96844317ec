/*
 * Routes encryption and decryption to one of two algorithms by name. Encrypt and Decrypt differ
 * only in the pair of functions they hand to Dispatch, which checks the parameters, matches the
 * name and calls the chosen function. Errors raised here carry a sentinel, so callers can test the
 * kind with Is while the text holds the detail.
 */
#include "server/lib/vaultine/vaultine.h"

#include "base/gotext/strconv.h"
#include "server/lib/vaultine/aes128cbc.h"
#include "server/lib/vaultine/aes256gcm.h"

namespace server::lib::vaultine {
namespace {

constexpr std::string_view kAES256GCM = "AES256GCM";
constexpr std::string_view kAES128CBC = "AES128CBC";

// The key comes first: an empty key with stretch 0 is reported as an empty key.
base::Result<void> checkParams(std::string_view key, int64_t stretch) {
  if (key.empty()) return base::Fail(ErrKeyEmpty);
  if (stretch < 1) return base::Fail(ErrStretchTooSmall);
  return {};
}

// Quoting makes stray characters visible, such as the trailing space in "AES256GCM ".
base::Error UnknownAlgorithm(std::string_view algorithm) {
  return base::Error::Wrapping(ErrUnknownAlgorithm.Text() + ": " + base::Quote(algorithm), ErrUnknownAlgorithm);
}

using Step = base::Result<std::string> (*)(std::string_view key, int64_t stretch, std::string_view text);

// Parameters are checked before the name so that an empty key is reported
// as such whatever algorithm was asked for.
base::Result<std::string> Dispatch(std::string_view algorithm, std::string_view key, int64_t stretch,
                                   std::string_view text, Step gcm, Step cbc) {
  if (auto ok = checkParams(key, stretch); !ok) return base::Fail(ok.error());
  // Names must match exactly, so "aes256gcm" falls through to the unknown-algorithm error.
  if (algorithm == kAES256GCM) return gcm(key, stretch, text);
  if (algorithm == kAES128CBC) return cbc(key, stretch, text);
  return base::Fail(UnknownAlgorithm(algorithm));
}

}  // namespace

base::Error Malformed(std::string_view detail) {
  return base::Error::Wrapping(ErrMalformed.Text() + ": " + std::string(detail), ErrMalformed);
}

std::vector<std::string> Algorithms() { return {std::string(kAES256GCM), std::string(kAES128CBC)}; }

base::Result<std::string> Encrypt(std::string_view algorithm, std::string_view key, int64_t stretch,
                                  std::string_view plaintext) {
  return Dispatch(algorithm, key, stretch, plaintext, encryptGCM, encryptCBC);
}

base::Result<std::string> Decrypt(std::string_view algorithm, std::string_view key, int64_t stretch,
                                  std::string_view value) {
  return Dispatch(algorithm, key, stretch, value, decryptGCM, decryptCBC);
}

}  // namespace server::lib::vaultine
