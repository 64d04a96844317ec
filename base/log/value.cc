/*
 * Prunes empty groups as values are built and converts values to JSON. ToAny starts the conversion
 * at TreeOfValue, which maps each kind to a JSON node; for a group it calls AddMembers, which
 * calls back for each member, so nesting is followed to any depth.
 */
#include <string>
#include <utility>
#include <variant>

#include "base/json/tree.h"
#include "base/log/log.h"

namespace base::log {

namespace {

// Looks one level deep. That is enough for the constructor below, as an inner group was pruned
// when its own Value was built.
bool IsEmptyGroup(const Value& v) {
  const auto* g = std::get_if<Value::Group>(&v.Variant());
  return g != nullptr && g->empty();
}

nlohmann::json TreeOfValue(const Value& v);

void AddMembers(nlohmann::json& object, const Value::Group& group) {
  for (const Attr& a : group) {
    // A member without a key stands for its own members.
    if (a.key.empty() && std::holds_alternative<Value::Group>(a.value.Variant())) {
      AddMembers(object, std::get<Value::Group>(a.value.Variant()));
    } else {
      // Assigning by key makes a later duplicate replace the earlier one: members a=1 and a=2 give
      // {"a":2}. Members lifted out of a keyless group compete for keys in the same way.
      object[a.key] = TreeOfValue(a.value);
    }
  }
}

nlohmann::json TreeOfValue(const Value& v) {
  struct Visitor {
    nlohmann::json operator()(const std::string& s) const { return s; }
    nlohmann::json operator()(int64_t i) const { return i; }
    nlohmann::json operator()(uint64_t u) const { return u; }
    nlohmann::json operator()(double d) const { return d; }
    nlohmann::json operator()(bool b) const { return b; }
    // A bare count of ticks, unlike the "1m30s" of the text form.
    nlohmann::json operator()(Duration d) const { return static_cast<int64_t>(d.count()); }
    nlohmann::json operator()(const Time& t) const { return FormatRFC3339Nano(t); }
    nlohmann::json operator()(const base::Error& e) const { return e.Text(); }
    nlohmann::json operator()(const Value::Group& g) const {
      // A default-made json is null; starting from object() makes an empty group come out as {}.
      nlohmann::json object = nlohmann::json::object();
      AddMembers(object, g);
      return object;
    }
    nlohmann::json operator()(const json::Any& a) const { return json::TreeOf(a); }
  };
  return std::visit(Visitor{}, v.Variant());
}

}  // namespace

// Empty groups are dropped here, once, so that no handler writes "g={}" or
// a dangling "g." for them.
Value::Value(Group g) {
  std::erase_if(g, [](const Attr& a) { return IsEmptyGroup(a.value); });
  v_ = std::move(g);
}

json::Any ToAny(const Value& v) { return json::FromTree(TreeOfValue(v)); }

}  // namespace base::log
