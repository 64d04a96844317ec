// The tree behind a base::json::Any, for the units that look inside such a
// value or build one: it brings in nlohmann/json.hpp (close to 100,000 lines
// in every unit that includes it), so headers that commands include never
// include this; base/json/any.h is enough to carry, encode and decode the
// value.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <utility>

#include "base/json/any.h"

namespace base::json {

struct AnyTree {
  nlohmann::json value;

  static const nlohmann::json* Of(const Any& a) { return a.tree_ == nullptr ? nullptr : &a.tree_->value; }
  static nlohmann::json& Made(Any& a) {
    if (a.tree_ == nullptr) a.tree_ = new AnyTree;
    return a.tree_->value;
  }
};

// The tree of a value (a null tree for null).
inline const nlohmann::json& TreeOf(const Any& a) {
  static const nlohmann::json kNull;
  const nlohmann::json* t = AnyTree::Of(a);
  return t == nullptr ? kNull : *t;
}

// The tree of a value, to change in place.
inline nlohmann::json& MutableTree(Any& a) { return AnyTree::Made(a); }

// A value holding tree (moved in; a null tree costs nothing).
inline Any FromTree(nlohmann::json tree) {
  Any a;
  if (!tree.is_null()) MutableTree(a) = std::move(tree);
  return a;
}

// How tests print a value: its compact JSON.
inline void PrintTo(const Any& a, std::ostream* os) {
  *os << TreeOf(a).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace base::json
