/*
 * Reads an entry type from JSON, looking at the kind of the next value first so that a non-text
 * gets its own message.
 */
#include "server/core/entry/type.h"

namespace server::core::entry {

base::Result<Type> ReadType(base::json::Reader& r) {
  using base::json::Node;
  using base::json::Reader;
  // A null reads as the empty text, which no type accepts.
  std::string s;
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  if (k == Node::Kind::kString) {
    if (!r.ReadString(s)) return Reader::SyntaxError();
  } else if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
  } else {
    return base::Fail("type should be a string");
  }
  // The comparison is exact, with no case folding; a null fails here with nothing after the colon.
  if (s == "ou" || s == "user" || s == "group" || s == "credentials") return Type(std::move(s));
  return base::Fail("type should be \"user\" or \"group\" or \"ou\": " + s);
}

}  // namespace server::core::entry
