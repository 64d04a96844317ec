/*
 * Turns a query value back into JSON, names its kind in Go's terms and tells scalars from the
 * rest, each by the alternative the variant holds, so a kind added to Value touches all three
 * functions.
 */
#include "server/lib/query/value.h"

#include "base/json/tree.h"

namespace server::lib::query {

base::json::Any ToAny(const Value& v) {
  return std::visit(
      [](const auto& x) -> base::json::Any {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Null>) {
          return base::json::Any();
        } else if constexpr (std::is_same_v<T, Int> || std::is_same_v<T, Uint>) {
          return x.v;
        } else if constexpr (std::is_same_v<T, base::Time>) {
          return base::FormatRFC3339Nano(x);
        } else if constexpr (std::is_same_v<T, Other>) {
          return x.v;
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          return base::json::FromTree(x);
        } else {
          return x;
        }
      },
      v);
}

std::string TypeName(const Value& v) {
  // Indexed by the variant's position, so the order must match Value: Int is alternative 7 and
  // gives "int". Other comes last and has no entry, which is why it must return before the lookup.
  static const char* const kNames[] = {"<nil>", "string", "bool",   "float64", "float32",   "int32",   "int64",
                                       "int",   "uint32", "uint64", "uint",    "time.Time", "[]string"};
  if (const Other* o = std::get_if<Other>(&v)) {
    const nlohmann::json& t = base::json::TreeOf(o->v);
    if (t.is_object()) return "map[string]interface {}";
    if (t.is_array()) return "[]interface {}";
    return "interface {}";
  }
  return kNames[v.index()];
}

bool IsScalar(const Value& v, bool allow_null) {
  if (std::holds_alternative<Null>(v)) return allow_null;
  // Scalars are found by exclusion, so a new kind counts as one unless it is listed here.
  return !std::holds_alternative<base::Time>(v) && !std::holds_alternative<std::vector<std::string>>(v) &&
         !std::holds_alternative<Other>(v);
}

}  // namespace server::lib::query
