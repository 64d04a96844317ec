#include "server/core/csvop/operation.h"

#include <array>

namespace server::core::csvop {

namespace {

constexpr std::array<std::string_view, 4> kOperations = {"add", "attributesUpdate", "delete", "passwordUpdate"};

}  // namespace

std::vector<std::string> Operations() { return {kOperations.begin(), kOperations.end()}; }

bool Operation::ValidRequest() const {
  for (std::string_view op : kOperations) {
    if (value == op) return true;
  }
  return false;
}

base::Result<void> ReadOperation(base::json::Reader& r, Operation& op) {
  using base::json::Node;
  using base::json::Reader;
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k != Node::Kind::kString) return base::Fail("operation should be a string");
  Operation decoded;
  if (!r.ReadString(decoded.value)) return Reader::SyntaxError();
  if (!decoded.ValidRequest()) return base::Fail("unsupported operation: " + decoded.value);
  op = std::move(decoded);
  return {};
}

}  // namespace server::core::csvop
