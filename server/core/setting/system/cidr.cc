/*
 * Checks that a text is an IP address and a prefix length, and reports any failure with one error
 * that quotes the text.
 */
#include "server/core/setting/system/cidr.h"

#include <arpa/inet.h>

#include <string>

namespace server::core::setting::system {

base::Result<void> ParseCIDR(std::string_view text) {
  auto bad = [&] { return base::Fail("invalid CIDR address: " + std::string(text)); };
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return bad();
  const std::string addr(text.substr(0, slash));
  const std::string_view bits = text.substr(slash + 1);
  unsigned char buf[16];
  int max_bits = 0;
  if (addr.find(':') != std::string::npos) {
    if (inet_pton(AF_INET6, addr.c_str(), buf) != 1) return bad();
    max_bits = 128;
  } else {
    if (inet_pton(AF_INET, addr.c_str(), buf) != 1) return bad();
    max_bits = 32;
  }
  // Three digits at most keep n within 999, so the loop cannot overflow. A leading zero is refused
  // unless it stands alone: "08" fails, "0" passes.
  if (bits.empty() || bits.size() > 3 || (bits.size() > 1 && bits[0] == '0')) return bad();
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return bad();
    n = n * 10 + (c - '0');
  }
  if (n > max_bits) return bad();
  return {};
}

}  // namespace server::core::setting::system
