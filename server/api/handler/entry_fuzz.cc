// Arbitrary text through the decoders of the entry request bodies: every
// input decodes or fails with the decoder's own prefix, and a decoded
// request writes a body that decodes again to the same body. The identifier
// part, decoded from the same text, keeps to the same rule.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "server/api/handler/entry.h"

namespace handler = server::api::handler;

namespace {

void Require(bool ok, const char* what, size_t size) {
  if (ok) return;
  std::fprintf(stderr, "entry_fuzz: %s for %zu bytes of input\n", what, size);
  std::abort();
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Decodes text as T; when it decodes, the written body must decode again
// and write the same text. Returns whether the text decoded.
template <class T>
bool CheckRoundTrip(std::string_view text, std::initializer_list<std::string_view> error_prefixes, size_t size) {
  T v;
  auto r = base::json::Unmarshal(text, v);
  if (!r) {
    // A syntax error is the reader's own; every other failure carries the
    // record's prefix.
    Require(!r.error().Text().empty(), "empty error", size);
    if (base::json::Check(text)) {
      bool prefixed = false;
      for (std::string_view p : error_prefixes) prefixed = prefixed || StartsWith(r.error().Text(), p);
      Require(prefixed, "unprefixed error", size);
    }
    return false;
  }
  auto body = base::json::MarshalChecked(v, false);
  Require(body.has_value(), "a decoded request does not encode", size);
  T again;
  Require(base::json::Unmarshal(*body, again).has_value(), "the written body does not decode", size);
  auto body2 = base::json::MarshalChecked(again, false);
  Require(body2.has_value() && *body2 == *body, "the written body is not a fixed point", size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool entry = CheckRoundTrip<handler::EntryRequest>(text, {"failed to unmarshal entry request: "}, size);
  CheckRoundTrip<handler::IDsRequest>(text, {"failed to unmarshal ids request: ", "failed to validate: "}, size);
  if (entry) {
    // Strict decoding accepts a subset of what the identifier part reads,
    // except where the identifier part must name an entry.
    handler::IDsParameter ids;
    auto r = base::json::Unmarshal(text, ids);
    Require(r || StartsWith(r.error().Text(), "failed to validate: "), "entry decodes but its dn does not", size);
  }
  return 0;
}
