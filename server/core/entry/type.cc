#include "server/core/entry/type.h"

namespace server::core::entry {

base::Result<Type> ParseType(const base::json::Node& n) {
  // A null reads as the empty text, which no type accepts.
  std::string s;
  if (n.kind == base::json::Node::Kind::kString) {
    s = n.text;
  } else if (n.kind != base::json::Node::Kind::kNull) {
    return base::Fail("type should be a string");
  }
  if (s == "ou" || s == "user" || s == "group" || s == "credentials") return Type(std::move(s));
  return base::Fail("type should be \"user\" or \"group\" or \"ou\": " + s);
}

}  // namespace server::core::entry
