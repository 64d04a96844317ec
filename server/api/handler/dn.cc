/*
 * Parses a DN and stores it together with its canonical text, or changes neither on failure.
 */
#include "server/api/handler/dn.h"

#include <utility>

namespace server::api::handler {

base::Result<void> DNParameter::Parse(std::string_view text) {
  auto dn = lib::dn::ParseDN(text);
  if (!dn) return base::Fail(dn.error());
  // Must precede the move, which empties dn.
  text_ = lib::dn::CanonicalDN(*dn);
  dn_ = *std::move(dn);
  return {};
}

}  // namespace server::api::handler
