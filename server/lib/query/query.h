// The query language: a JSON object of field conditions, parsed into
// operator records, and the comparison the operators rest on.
//
//   {"dn": "cn=a,dc=x"}                        equality (converted values)
//   {"updatedAt": {">": "2024-01-01T00:00:00Z"}}  operators per field
//   {"or": [{...}, {...}]}                      alternatives
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/core/error.h"
#include "base/json/json.h"
#include "server/lib/query/value.h"

namespace server::lib::query {

struct Operator;

struct Equal {
  query::Value Value;
};
struct NotEqual {
  query::Value Value;
};
struct In {
  std::vector<query::Value> Values;
};
struct Not {
  std::vector<Operator> Expressions;
};
struct RegexPattern {
  std::string Pattern;
  std::string Options;
};
struct Regex {
  RegexPattern Pattern;
};

// Compares a value (on the left) with the operator's own value.
class ComparisonOperator {
 public:
  virtual ~ComparisonOperator() = default;
  virtual bool Compare(const query::Value& v) const = 0;
};

struct GT : ComparisonOperator {
  query::Value Value;
  explicit GT(query::Value v = Null{}) : Value(std::move(v)) {}
  bool Compare(const query::Value& v) const override;
};
struct GTE : ComparisonOperator {
  query::Value Value;
  explicit GTE(query::Value v = Null{}) : Value(std::move(v)) {}
  bool Compare(const query::Value& v) const override;
};
struct LT : ComparisonOperator {
  query::Value Value;
  explicit LT(query::Value v = Null{}) : Value(std::move(v)) {}
  bool Compare(const query::Value& v) const override;
};
struct LTE : ComparisonOperator {
  query::Value Value;
  explicit LTE(query::Value v = Null{}) : Value(std::move(v)) {}
  bool Compare(const query::Value& v) const override;
};

struct Operator {
  std::variant<Equal, NotEqual, In, Not, Regex, GT, GTE, LT, LTE> op;
};

struct DefaultQuery;
struct OR {
  std::vector<DefaultQuery> Queries;
};

// What a field maps to: a scalar (equality), its operators, or alternatives.
using Condition = std::variant<Value, std::vector<Operator>, OR>;

// Converts string values of the fields it matches.
class Converter {
 public:
  virtual ~Converter() = default;
  virtual base::Result<Value> ConvertValue(const std::string& s) const = 0;
  virtual bool Match(std::string_view field) const = 0;
};

struct DefaultQuery {
  std::map<std::string, Condition> Raw;

  // True when there is no condition.
  bool AssumeMatched() const { return Raw.empty(); }
  const std::map<std::string, Condition>& GetKeyValue() const { return Raw; }
};

// Parses a query object; a null object gives the empty query. Errors:
// "failed to parse operators: %w", "an element in or condition should be an
// object", "failed to parse query in or values: %w", "failed to convert
// value: %w" and the operators' own messages.
base::Result<DefaultQuery> Parse(const base::json::Any& object, const std::vector<const Converter*>& converters);

// UnmarshalJSON of DefaultQuery: parses without converters; "failed to
// unmarshal as query: %s", "failed to parse as query: %w".
base::Result<DefaultQuery> UnmarshalDefaultQuery(std::string_view json);

// left <symbol> right for the symbols "<", "<=", "=", ">=", ">". Never
// fails: unsupported cases are false (with at most a warning logged).
bool CompareAny(const Value& left, const Value& right, std::string_view symbol);

}  // namespace server::lib::query
