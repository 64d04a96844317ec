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

base::Result<void> DecodeOperation(const base::json::Node& node, Operation& op) {
  if (node.kind != base::json::Node::Kind::kString) return base::Fail("operation should be a string");
  Operation decoded{node.text};
  if (!decoded.ValidRequest()) return base::Fail("unsupported operation: " + node.text);
  op = std::move(decoded);
  return {};
}

}  // namespace server::core::csvop
