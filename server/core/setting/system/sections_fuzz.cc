// Arbitrary bodies through the decoders of the system-setting sections: the
// first byte picks the section, the rest is its body. Every body decodes or
// fails with a non-empty error text (the syntax error, or the section's
// error list); a decoded section writes its printed form. The LDAP servers
// a section names are not contacted: the reachability check below stands
// in for the library's and finds every server reachable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/json.h"
#include "server/core/setting/system/sections.h"
#include "server/lib/ldap/reachability.h"

namespace server::lib::ldap {

base::Result<void> CheckReachability(const config::LDAP&, std::chrono::seconds, const base::Context&) { return {}; }

}  // namespace server::lib::ldap

namespace {

namespace system = server::core::setting::system;

void Require(bool ok, const char* what, const std::string& section, size_t size) {
  if (ok) return;
  std::fprintf(stderr, "sections_fuzz: %s (%s) for %zu bytes of input\n", what, section.c_str(), size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& names = system::SectionNames();
  const std::string& name = names[data[0] % names.size()];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto decoded = system::DecodeSection(name, body);
  if (!decoded) {
    Require(!decoded.error().Text().empty(), "an empty error", name, size);
    return 0;
  }
  Require(decoded->index() == static_cast<size_t>(data[0] % names.size()), "a section of another kind", name, size);
  std::visit(
      [&](const auto& section) {
        auto printed = base::json::MarshalChecked(section.PrintedForm(), false);
        Require(printed.has_value(), "a decoded section does not print", name, size);
      },
      *decoded);
  return 0;
}
