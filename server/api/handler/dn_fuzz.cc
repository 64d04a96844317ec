// Arbitrary text through the DN parser: no crash, and whatever parses has a
// canonical text that parses again to the same RDNs (types lower-cased,
// pairs in sorted order, values byte for byte) and is its own canonical
// text. A DNParameter written as JSON reads back to the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/gotext/lower.h"
#include "base/json/json.h"
#include "server/api/handler/dn.h"
#include "server/lib/dn/dn.h"

namespace handler = server::api::handler;
namespace names = server::lib::dn;

namespace {

void Require(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "dn_fuzz: %s for %zu bytes of input\n", what, input.size());
  std::abort();
}

// One RDN as the canonical writer sees it: lower-cased types, pairs sorted.
std::vector<std::pair<std::string, std::string>> Normalised(const names::RelativeDN& rdn) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& atv : rdn.Attributes) pairs.emplace_back(base::ToLower(atv.Type), atv.Value);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto dn = names::ParseDN(text);
  if (!dn) {
    Require(!dn.error().Text().empty(), "empty parse error", text);
    handler::DNParameter p;
    Require(!p.Parse(text) && p.String().empty() && !p.Parsed(), "failed Parse changed the parameter", text);
    return 0;
  }
  const std::string canonical = names::CanonicalDN(*dn);
  auto again = names::ParseDN(canonical);
  Require(again.has_value(), "canonical text does not parse", text);
  Require(names::CanonicalDN(*again) == canonical, "canonical text is not a fixed point", text);
  Require(again->rd_ns.size() == dn->rd_ns.size(), "RDN count changed", text);
  for (size_t i = 0; i < dn->rd_ns.size(); ++i) {
    Require(Normalised(again->rd_ns[i]) == Normalised(dn->rd_ns[i]), "RDN changed", text);
  }

  handler::DNParameter p;
  Require(p.Parse(text).has_value() && p.String() == canonical, "DNParameter disagrees with ParseDN", text);
  const std::string json = base::json::Marshal(p, false);
  handler::DNParameter back;
  Require(base::json::Unmarshal(json, back).has_value() && back.String() == canonical, "JSON round trip", text);
  return 0;
}
