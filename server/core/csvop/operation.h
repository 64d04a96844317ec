// The operation a CSV batch applies to every row of its file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace server::core::csvop {

struct Operation {
  std::string value;

  // True for exactly "add", "attributesUpdate", "delete" and
  // "passwordUpdate" (case-sensitive).
  bool ValidRequest() const;
  const std::string& String() const { return value; }
};

// The JSON form is the operation text. Decoding refuses a non-string
// ("operation should be a string") and any other text ("unsupported
// operation: <text>").
// The valid operations, in the order above.
std::vector<std::string> Operations();

base::Result<void> ReadOperation(base::json::Reader& r, Operation& op);

}  // namespace server::core::csvop

template <>
struct base::json::Codec<server::core::csvop::Operation> {
  static void Encode(Encoder& e, const server::core::csvop::Operation& v) { e.String(v.value); }
  static Result<void> Read(Reader& r, server::core::csvop::Operation& v, DecodeState&) {
    return server::core::csvop::ReadOperation(r, v);
  }
  static bool IsEmpty(const server::core::csvop::Operation& v) { return v.value.empty(); }
  static std::string GoType() { return "csvop.Operation"; }
};
