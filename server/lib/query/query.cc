/*
 * Turns a JSON query object into typed conditions and compares values with them. ParseTree goes by
 * the kind of each member: an object becomes a list of operators, an array a set of alternatives
 * and a scalar a value to match, with converters given a chance at plain strings. ParseOperators
 * and MakeNot call each other for nested negation, and ParseTree calls itself for the branches of
 * "or". The ordering operators hand their operand to CompareAny, which picks the rule by the type
 * of the left value.
 */
#include "server/lib/query/query.h"

#include "base/gotext/strconv.h"
#include "base/json/tree.h"
#include "base/log/log.h"

namespace server::lib::query {

namespace {

// The query object and its parts, as the JSON value's tree.
using Tree = nlohmann::json;

// A JSON value as the query sees it: numbers built in code as integers
// become Int or Uint, numbers read from text are doubles.
Value ValueOf(const Tree& a) {
  switch (a.type()) {
    case Tree::value_t::null:
      return Null{};
    case Tree::value_t::string:
      return a.get<std::string>();
    case Tree::value_t::boolean:
      return a.get<bool>();
    case Tree::value_t::number_float:
      return a.get<double>();
    case Tree::value_t::number_integer:
      return Int{a.get<int64_t>()};
    case Tree::value_t::number_unsigned:
      return Uint{a.get<uint64_t>()};
    // Arrays and objects are kept whole in Other instead of failing here; a caller that needs a
    // scalar tests for it, as Scalar does.
    default:
      return Other{base::json::FromTree(a)};
  }
}

// Fields named "...At" hold times: a string operand is read as RFC 3339.
base::Result<Value> TimeRule(std::string_view field, const Tree& operand) {
  // The name's suffix decides, so a string that is not a time is an error for createdAt but plain
  // text for created. Operands that are not strings pass through unchanged.
  if (field.ends_with("At") && operand.is_string()) {
    auto t = base::ParseRFC3339(operand.get_ref<const std::string&>());
    if (!t) return base::Fail(t.error());
    return Value(*t);
  }
  return ValueOf(operand);
}

base::Result<Value> Scalar(const Tree& operand, const char* message) {
  Value v = ValueOf(operand);
  if (!IsScalar(v, true)) return base::Fail(message);
  return v;
}

// Declared ahead because MakeNot calls it and is itself called from it.
base::Result<std::vector<Operator>> ParseOperators(std::string_view field, const Tree& object);

// Shared by the four ordering operators: Op is the operator type to build, and wrapper the context
// put before the error of a time that does not parse. Nothing is appended on failure.
template <class Op>
base::Result<void> AddCompare(std::vector<Operator>& out, std::string_view field, const Tree& operand,
                              std::string_view wrapper) {
  auto v = TimeRule(field, operand);
  if (!v) return base::Fail(base::Wrap(wrapper, v.error()));
  out.push_back(Operator{Op(*std::move(v))});
  return {};
}

// Accepts a non-empty array of scalars. One bad element fails the whole list; order and duplicates
// are kept.
base::Result<In> MakeIn(const Tree& operand) {
  if (!operand.is_array()) return base::Fail("failed to assert in values as an array");
  if (operand.empty()) return base::Fail("in values must not be empty");
  In in;
  for (const Tree& el : operand) {
    auto v = Scalar(el, "failed to assert an in value");
    if (!v) return base::Fail(v.error());
    in.Values.push_back(*std::move(v));
  }
  return in;
}

// field is passed down so that a string under a name ending in At is still read as a time inside
// "not". An object with only unknown operator names parses to an empty list, which is refused
// here.
base::Result<Not> MakeNot(std::string_view field, const Tree& operand) {
  if (!operand.is_object()) return base::Fail("failed to assert not object");
  auto ops = ParseOperators(field, operand);
  if (!ops) return base::Fail(base::Wrap("failed to parse operators", ops.error()));
  if (ops->empty()) return base::Fail("no operators in not object");
  return Not{*std::move(ops)};
}

base::Result<Regex> MakeRegex(const Tree& operand) {
  if (!operand.is_object()) return base::Fail("failed to assert regex map");
  auto p = operand.find("pattern");
  // The order of these tests matters: the type is checked before get_ref, which throws when the
  // value is not a string.
  if (p == operand.end() || !p->is_string() || p->get_ref<const std::string&>().empty()) {
    return base::Fail("pattern is empty or not string");
  }
  Regex r;
  r.Pattern.Pattern = p->get<std::string>();
  // An absent key leaves Options at its default, while a present one must be a string, so an
  // explicit null fails.
  if (auto o = operand.find("options"); o != operand.end()) {
    if (!o->is_string()) return base::Fail("options is not string");
    r.Pattern.Options = o->get<std::string>();
  }
  return r;
}

// Builds one operator per known name, all for the same field. The first failure discards what was
// gathered. A name that matches no branch leaves r successful and adds nothing, so the result can
// be empty.
base::Result<std::vector<Operator>> ParseOperators(std::string_view field, const Tree& object) {
  std::vector<Operator> out;
  for (const auto& [name, operand] : object.items()) {
    base::Result<void> r;
    if (name == "<") {
      r = AddCompare<LT>(out, field, operand, "failed to create lt");
    } else if (name == ">") {
      r = AddCompare<GT>(out, field, operand, "failed to create gt");
    } else if (name == "<=") {
      r = AddCompare<LTE>(out, field, operand, "failed to create lte");
    } else if (name == ">=") {
      r = AddCompare<GTE>(out, field, operand, "failed to create gte");
    } else if (name == "eq" || name == "ne") {
      // Both names share the scalar check. Unlike the ordering operators they do not go through
      // TimeRule, so a string operand stays text whatever the field is called.
      const bool eq = name == "eq";
      auto v = Scalar(operand, eq ? "failed to assert equal value" : "failed to assert not equal value");
      if (!v) {
        r = base::Fail(
            base::Wrap(eq ? "failed to create equal object" : "failed to create not equal object", v.error()));
      } else if (eq) {
        out.push_back(Operator{Equal{*std::move(v)}});
      } else {
        out.push_back(Operator{NotEqual{*std::move(v)}});
      }
    } else if (name == "in") {
      auto in = MakeIn(operand);
      if (!in) {
        r = base::Fail(base::Wrap("failed to create in object", in.error()));
      } else {
        out.push_back(Operator{*std::move(in)});
      }
    } else if (name == "not") {
      auto n = MakeNot(field, operand);
      if (!n) {
        r = base::Fail(base::Wrap("failed to create not object", n.error()));
      } else {
        out.push_back(Operator{*std::move(n)});
      }
    } else if (name == "regex") {
      auto re = MakeRegex(operand);
      if (!re) {
        r = base::Fail(base::Wrap("failed to create regex", re.error()));
      } else {
        out.push_back(Operator{*std::move(re)});
      }
    }
    if (!r) return base::Fail(r.error());
  }
  return out;
}

// CompareAny calls this with both sides of one type, so no signed value meets an unsigned one. An
// unknown symbol is logged and counts as no match.
bool CompareNumbers(auto l, auto r, std::string_view symbol) {
  if (symbol == "<") return l < r;
  if (symbol == "<=") return l <= r;
  if (symbol == "=") return l == r;
  if (symbol == ">=") return l >= r;
  if (symbol == ">") return l > r;
  base::log::Warn("compare number by unsupported symbol", {{"symbol", std::string(symbol)}});
  return false;
}

// Reads the text as the operand's type before comparing. "10" against the number 9 satisfies >
// because 10 > 9, but against the string "9" only = can hold, so > is false. Text that does not
// parse is no match.
bool CompareText(const std::string& t, const Value& r, std::string_view symbol) {
  if (const auto* s = std::get_if<std::string>(&r)) return symbol == "=" && t == *s;
  if (std::holds_alternative<double>(r) || std::holds_alternative<float>(r)) {
    auto f = base::ParseFloat(t);
    if (!f) return false;
    // A float is widened to double, so one set of comparisons serves both types.
    const double rv = std::holds_alternative<double>(r) ? std::get<double>(r) : std::get<float>(r);
    if (symbol == "<") return *f < rv;
    if (symbol == "<=") return *f <= rv;
    if (symbol == "=") return *f == rv;
    if (symbol == ">=") return *f >= rv;
    if (symbol == ">") return *f > rv;
    return false;
  }
  if (const auto* b = std::get_if<bool>(&r)) {
    auto parsed = base::ParseBool(t);
    return symbol == "=" && parsed && *parsed == *b;
  }
  return false;  // null, integers and anything else
}

}  // namespace

// The value under test goes left and the operator's operand right, so GT with operand 5 asks
// whether v > 5. Swapping them would change the direction and also the rule, which depends on the
// left type. The parameter is spelled query::Value because the member Value hides the type inside
// the class.
bool GT::Compare(const query::Value& v) const { return CompareAny(v, this->Value, ">"); }
bool GTE::Compare(const query::Value& v) const { return CompareAny(v, this->Value, ">="); }
bool LT::Compare(const query::Value& v) const { return CompareAny(v, this->Value, "<"); }
bool LTE::Compare(const query::Value& v) const { return CompareAny(v, this->Value, "<="); }

namespace {

base::Result<DefaultQuery> ParseTree(const Tree& object, const std::vector<const Converter*>& converters) {
  DefaultQuery q;
  // Anything but an object, null included, gives a query without conditions and no error; the "or"
  // branch refuses such elements before it recurses.
  if (!object.is_object()) return q;
  for (const auto& [name, value] : object.items()) {
    if (value.is_object()) {
      auto ops = ParseOperators(name, value);
      if (!ops) return base::Fail(base::Wrap("failed to parse operators", ops.error()));
      q.Raw.emplace(name, *std::move(ops));
    } else if (value.is_array()) {
      OR alternatives;
      // Only "or" has its elements read; an array under another name is stored as an OR with no
      // alternatives.
      if (name == "or") {
        for (const Tree& el : value) {
          if (!el.is_object()) return base::Fail("an element in or condition should be an object");
          // Each alternative is a full query of its own, so it may hold several fields or a
          // further "or", and the converters apply inside it too.
          auto sub = ParseTree(el, converters);
          if (!sub) return base::Fail(base::Wrap("failed to parse query in or values", sub.error()));
          alternatives.Queries.push_back(*std::move(sub));
        }
      }
      q.Raw.emplace(name, std::move(alternatives));
    } else if (value.is_string()) {
      Value v = value.get<std::string>();
      // The first converter that matches the name wins and later ones are not asked; without a
      // match the string stays as it is. Strings inside operator objects do not pass through here.
      for (const Converter* c : converters) {
        if (!c->Match(name)) continue;
        auto converted = c->ConvertValue(value.get<std::string>());
        if (!converted) return base::Fail(base::Wrap("failed to convert value", converted.error()));
        v = *std::move(converted);
        break;
      }
      q.Raw.emplace(name, std::move(v));
    } else {
      q.Raw.emplace(name, ValueOf(value));
    }
  }
  return q;
}

}  // namespace

base::Result<DefaultQuery> Parse(const base::json::Any& object, const std::vector<const Converter*>& converters) {
  return ParseTree(base::json::TreeOf(object), converters);
}

// Passes no converters, so plain strings stay strings. Numbers come from text and are therefore
// doubles: {"a":1} holds 1.0, not an Int.
base::Result<DefaultQuery> UnmarshalDefaultQuery(std::string_view json) {
  std::map<std::string, base::json::Any> object;
  if (!base::json::Unmarshal(json, object)) return base::Fail("failed to unmarshal as query: " + std::string(json));
  auto q = Parse(base::json::Any(std::move(object)), {});
  if (!q) return base::Fail(base::Wrap("failed to parse as query", q.error()));
  return q;
}

// The type of left picks the rule: numbers need the same type on both sides, booleans know only
// equality, times only order, and strings may be read as numbers or booleans. What does not fit
// gives false, so a caller cannot tell an unsupported comparison from a plain mismatch.
bool CompareAny(const Value& left, const Value& right, std::string_view symbol) {
  const bool number = std::holds_alternative<int64_t>(left) || std::holds_alternative<Int>(left) ||
                      std::holds_alternative<uint64_t>(left) || std::holds_alternative<Uint>(left) ||
                      std::holds_alternative<double>(left);
  if (number) {
    // Both sides must hold the same alternative, not just be numeric: an int64_t 5 against a
    // double 5.0 is false under every symbol. This also ensures that std::get below finds T and
    // does not throw.
    if (left.index() != right.index()) return false;
    return std::visit(
        [&](const auto& l) -> bool {
          using T = std::decay_t<decltype(l)>;
          const T& r = std::get<T>(right);
          // Int and Uint carry their number in v, plain arithmetic types are compared directly.
          // The last branch lets the visitor compile for the other alternatives, which the number
          // test has already ruled out.
          if constexpr (std::is_same_v<T, Int> || std::is_same_v<T, Uint>) {
            return CompareNumbers(l.v, r.v, symbol);
          } else if constexpr (std::is_arithmetic_v<T>) {
            return CompareNumbers(l, r, symbol);
          } else {
            return false;
          }
        },
        left);
  }
  if (const auto* b = std::get_if<bool>(&left)) {
    const auto* rb = std::get_if<bool>(&right);
    return symbol == "=" && rb != nullptr && *rb == *b;
  }
  if (const auto* t = std::get_if<base::Time>(&left)) {
    const auto* rt = std::get_if<base::Time>(&right);
    if (rt == nullptr) return false;
    if (symbol == "<") return *t < *rt;
    if (symbol == ">") return *t > *rt;
    if (symbol == "<=") return *t <= *rt;
    if (symbol == ">=") return *t >= *rt;
    // "=" ends here too, as times have only the four ordering symbols.
    base::log::Warn("compare time by unsupported symbol", {{"symbol", std::string(symbol)}});
    return false;
  }
  if (const auto* s = std::get_if<std::string>(&left)) return CompareText(*s, right, symbol);
  // One matching element is enough: {"3", "12"} against the double 10 satisfies > through "12"
  // although "3" fails. An empty list matches nothing.
  if (const auto* list = std::get_if<std::vector<std::string>>(&left)) {
    for (const std::string& s : *list) {
      if (CompareText(s, right, symbol)) return true;
    }
    return false;
  }
  // Left values without a rule above, such as null or Other, end here; the log names both types to
  // show which pairing was asked for.
  base::log::Warn("unsupported comparison",
                  {{"type1", TypeName(left)}, {"type2", TypeName(right)}, {"symbol", std::string(symbol)}});
  return false;
}

}  // namespace server::lib::query
