// Decrypt must turn any input into a result or an error: never crash, hang
// or read out of bounds. The first byte picks the algorithm, the stretch and
// whether the rest is taken as Base64 text or as raw decoded bytes (so the
// layout checks behind the decoder get explored too); a round trip through
// Encrypt must give the text back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/lib/vaultine/base64.h"
#include "server/lib/vaultine/vaultine.h"

namespace vaultine = server::lib::vaultine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string algorithm = (mode & 1) ? "AES128CBC" : "AES256GCM";
  const int64_t stretch = 1 + ((mode >> 1) & 3);
  const std::string key = "fuzz";

  const std::string value = (mode & 0x80) ? vaultine::EncodeBase64(rest) : std::string(rest);
  auto plain = vaultine::Decrypt(algorithm, key, stretch, value);
  if (!plain && plain.error().Text().empty()) __builtin_trap();

  if (mode & 0x40) {
    auto sealed = vaultine::Encrypt(algorithm, key, stretch, rest);
    if (!sealed) __builtin_trap();
    auto back = vaultine::Decrypt(algorithm, key, stretch, *sealed);
    if (!back || *back != rest) __builtin_trap();
  }
  return 0;
}
