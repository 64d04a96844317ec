// Arbitrary text through the reader of the definitions file (a JSON array of
// queue records): it reads the text or refuses it with an error of its own,
// and what it reads writes back (as export writes it) to a text that reads
// again and writes the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "server/api/queue/records.h"

namespace {

void Require(bool ok, const char* what, size_t size) {
  if (ok) return;
  std::fprintf(stderr, "definitions_fuzz: %s for %zu bytes of input\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<server::api::queue::QueueInfo> queues;
  auto r = base::json::Unmarshal(text, queues);
  if (!r) {
    Require(!r.error().Text().empty(), "an empty error", size);
    return 0;
  }
  auto written = base::json::MarshalChecked(queues, true);
  Require(written.has_value(), "a file that was read does not write", size);
  std::vector<server::api::queue::QueueInfo> again;
  Require(base::json::Unmarshal(*written, again).has_value(), "the written file does not read", size);
  Require(again.size() == queues.size(), "the written file reads a different number of queues", size);
  auto rewritten = base::json::MarshalChecked(again, true);
  Require(rewritten.has_value() && *rewritten == *written, "the written file is not a fixed point", size);
  return 0;
}
