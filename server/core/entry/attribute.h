// An entry's attributes: name to values, names folded to lower case by the
// map's own operations.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"

namespace server::core::entry {

// A map decoded straight from JSON keeps its names as they came; Get, Set,
// Delete and AddOrReplace lower-case (full Unicode) the name first.
class Attribute {
 public:
  using Values = std::vector<std::string>;
  using Map = std::map<std::string, Values>;

  Attribute() = default;
  Attribute(Map m) : m_(std::move(m)) {}
  Attribute(std::initializer_list<Map::value_type> init) : m_(init) {}

  // The values under the name, and whether the name is present.
  std::pair<Values, bool> Get(std::string_view name) const;
  void Set(std::string_view name, Values values);
  // Removing an absent name is no error.
  void Delete(std::string_view name);
  // A new map: the receiver's members, then the argument's, each under its
  // lower-cased name, so the argument wins. Neither input changes.
  Attribute AddOrReplace(const Attribute& other) const;
  // Every member under its lower-cased name (one of several names that fold
  // alike survives).
  Attribute Lowered() const;

  const Map& map() const { return m_; }
  Map& map() { return m_; }
  friend bool operator==(const Attribute&, const Attribute&) = default;

 private:
  Map m_;
};

}  // namespace server::core::entry

template <>
struct base::json::Codec<server::core::entry::Attribute> {
  using A = server::core::entry::Attribute;
  static void Encode(Encoder& e, const A& a) { Codec<A::Map>::Encode(e, a.map()); }
  // The map's decoding, with type errors naming entry.Attribute.
  static Result<void> Decode(const Node& n, A& a, DecodeState& s) {
    if (n.kind != Node::Kind::kObject && n.kind != Node::Kind::kNull) {
      detail::Expect(n, Node::Kind::kObject, s, GoType());
      return {};
    }
    return Codec<A::Map>::Decode(n, a.map(), s);
  }
  static Result<void> Read(Reader& r, A& a, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kObject && k != Node::Kind::kNull) return detail::Mismatch(r, k, s, GoType());
    return Codec<A::Map>::Read(r, a.map(), s);
  }
  static bool IsEmpty(const A& a) { return a.map().empty(); }
  static std::string GoType() { return "entry.Attribute"; }
};
