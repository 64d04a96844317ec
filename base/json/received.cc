/*
 * Supplies a value's text for quoting: the exact span skipped in the document, or a compact
 * rebuild from the tree when that span is empty.
 */
#include "base/json/received.h"

#include <utility>

namespace base::json {

bool ReadReceived(Reader& r, Node& node, std::string_view& text) {
  if (!r.Skip(&text)) return false;
  auto parsed = Parse(text);
  // On this path text is already set, but node is untouched.
  if (!parsed) return false;
  node = *std::move(parsed);
  return true;
}

std::string NodeText(const Node& n) {
  using K = Node::Kind;
  if (n.kind != K::kArray && n.kind != K::kObject) return n.Literal();
  std::string out(1, n.kind == K::kArray ? '[' : '{');
  if (n.kind == K::kArray) {
    for (size_t i = 0; i < n.elements.size(); ++i) out += (i ? "," : "") + NodeText(n.elements[i]);
  } else {
    for (size_t i = 0; i < n.members.size(); ++i) {
      if (i) out += ',';
      AppendString(out, n.members[i].first, false);
      out += ':' + NodeText(n.members[i].second);
    }
  }
  out += n.kind == K::kArray ? ']' : '}';
  return out;
}

// Empty can stand for unknown because no JSON value has an empty text.
std::string ReceivedText(const Node& n, std::string_view received) {
  return received.empty() ? NodeText(n) : std::string(received);
}

}  // namespace base::json
