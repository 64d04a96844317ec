#include <string>
#include <utility>
#include <variant>

#include "base/log/log.h"

namespace base::log {

namespace {

bool IsEmptyGroup(const Value& v) {
  const auto* g = std::get_if<Value::Group>(&v.Variant());
  return g != nullptr && g->empty();
}

void AddMembers(json::Any& object, const Value::Group& group) {
  for (const Attr& a : group) {
    // A member without a key stands for its own members.
    if (a.key.empty() && std::holds_alternative<Value::Group>(a.value.Variant())) {
      AddMembers(object, std::get<Value::Group>(a.value.Variant()));
    } else {
      object[a.key] = ToAny(a.value);
    }
  }
}

}  // namespace

// Empty groups are dropped here, once, so that no handler writes "g={}" or
// a dangling "g." for them.
Value::Value(Group g) {
  std::erase_if(g, [](const Attr& a) { return IsEmptyGroup(a.value); });
  v_ = std::move(g);
}

json::Any ToAny(const Value& v) {
  struct Visitor {
    json::Any operator()(const std::string& s) const { return s; }
    json::Any operator()(int64_t i) const { return i; }
    json::Any operator()(uint64_t u) const { return u; }
    json::Any operator()(double d) const { return d; }
    json::Any operator()(bool b) const { return b; }
    json::Any operator()(Duration d) const { return static_cast<int64_t>(d.count()); }
    json::Any operator()(const Time& t) const { return FormatRFC3339Nano(t); }
    json::Any operator()(const base::Error& e) const { return e.Text(); }
    json::Any operator()(const Value::Group& g) const {
      json::Any object = json::Any::object();
      AddMembers(object, g);
      return object;
    }
    json::Any operator()(const json::Any& a) const { return a; }
  };
  return std::visit(Visitor{}, v.Variant());
}

}  // namespace base::log
