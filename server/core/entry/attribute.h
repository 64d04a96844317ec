// An entry's attributes: name to values, names folded to lower case by the
// map's own operations.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/json.h"

namespace server::core::entry {

// A map decoded straight from JSON keeps its names as they came; Get, Set,
// Delete and AddOrReplace lower-case (full Unicode) the name first.
//
// The members are one vector sorted by name (byte order, as a std::map of
// strings and Go's encoder order them), each name once: a listing holds
// thousands of these, and a flat vector takes about half the memory of a
// tree's nodes.
class Attribute {
 public:
  using Values = std::vector<std::string>;
  using Member = std::pair<std::string, Values>;
  using Members = std::vector<Member>;

  Attribute() = default;
  // As a map built from the list: the first of several equal names is kept.
  Attribute(std::initializer_list<Member> init);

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

  const Members& All() const { return m_; }
  bool Empty() const { return m_.empty(); }
  friend bool operator==(const Attribute&, const Attribute&) = default;

 private:
  friend struct base::json::Codec<Attribute>;
  // Adds a member at the end, ahead of settle(), which restores the order:
  // sorted by name, the last added of equal names kept, no spare capacity.
  void Append(std::string name, Values values) { m_.emplace_back(std::move(name), std::move(values)); }
  void Settle();

  Members m_;
};

}  // namespace server::core::entry

// Written and read as a JSON object, as Go's map of value lists: members
// are added to what the map holds already, a later duplicate wins, null
// empties it; type errors name entry.Attribute.
template <>
struct base::json::Codec<server::core::entry::Attribute> {
  using A = server::core::entry::Attribute;
  static void Encode(Encoder& e, const A& a) {
    e.BeginObject();
    for (const auto& [name, values] : a.All()) {
      e.Key(name);
      Codec<A::Values>::Encode(e, values);
    }
    e.EndObject();
  }
  static Result<void> Read(Reader& r, A& a, DecodeState& s) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k != Node::Kind::kObject) {
      if (k == Node::Kind::kNull) a.m_.clear();
      return detail::Mismatch(r, k, s, GoType());
    }
    if (!r.BeginObject()) return Reader::SyntaxError();
    Result<void> out;
    while (true) {
      bool more = false;
      std::string_view key;
      if (!r.NextMember(more, key)) {
        out = Reader::SyntaxError();
        break;
      }
      if (!more) break;
      std::string name(key);  // the key's view lasts until the next string read
      A::Values values;
      out = detail::ReadValue(r, values, s);
      a.Append(std::move(name), std::move(values));
      if (!out) break;
    }
    a.Settle();
    return out;
  }
  static bool IsEmpty(const A& a) { return a.Empty(); }
  static std::string GoType() { return "entry.Attribute"; }
};
