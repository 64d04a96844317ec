// Arbitrary bytes through the reader, the typed decoder and the writer: no
// crash, and what one part accepts the others must agree with. Unmarshal's
// one-pass reader is compared with the tree path it replaced: the same
// acceptance, error text and decoded value for every type.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json/differential.h"
#include "base/json/json.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto node = base::json::Parse(text);
  auto checked = base::json::Check(text);
  Require(node.has_value() == checked.has_value());
  Require(base::json::Indent(text, "", "  ").has_value() == checked.has_value());

  if (const std::string diff = base::json::differential::CompareAll(text); !diff.empty()) {
    std::fprintf(stderr, "one-pass reader and tree path disagree on %zu bytes:\n%s", size, diff.c_str());
    std::abort();
  }

  base::json::Any any;
  if (base::json::Unmarshal(text, any)) {
    // Whatever was read writes back as valid JSON that reads the same.
    auto again = base::json::MarshalChecked(any, false);
    Require(again.has_value() && base::json::Check(*again).has_value());
    base::json::Any back;
    Require(base::json::Unmarshal(*again, back).has_value());
    Require(base::json::Marshal(back, false) == *again);
  }
  return 0;
}
