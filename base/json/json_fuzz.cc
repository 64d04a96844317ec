// Arbitrary bytes through the reader, the typed decoder and the writer: no
// crash, and what one part accepts the others must agree with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace {

struct Sample {
  std::string s;
  int64_t n = 0;
  double d = 0;
  std::optional<std::vector<std::string>> list;
  std::map<std::string, base::json::Any> m;
  base::Time at;
  static const base::json::Fields<Sample>& JsonFields() {
    static const base::json::Fields<Sample> f("fuzz.Sample", {{"s", &Sample::s},
                                                              {"n", &Sample::n, base::json::kString},
                                                              {"d", &Sample::d},
                                                              {"list", &Sample::list},
                                                              {"m", &Sample::m},
                                                              {"at", &Sample::at}});
    return f;
  }
};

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

  Sample sample;
  (void)base::json::Unmarshal(text, sample, {.disallow_unknown_fields = true});
  (void)base::json::MarshalChecked(sample, true);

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
