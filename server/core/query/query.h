// The query of list requests: the object as the operator wrote it, sent
// unchanged, and its parse, which rejects malformed queries before any
// request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "server/lib/query/query.h"

namespace server::core::query {

// Matches "dn", "groupDN" and "memberDN"; converts to the canonical DN text:
// "failed to parse as DN: %w".
class DNConverter : public lib::query::Converter {
 public:
  base::Result<lib::query::Value> ConvertValue(const std::string& s) const override;
  bool Match(std::string_view field) const override;
};

class Query {
 public:
  Query() = default;

  // Decoding a JSON value from its text as it stood: "failed to unmarshal
  // query: %s" (that text) for a non-object, "failed to parse query: %w"
  // for a query that does not parse; null leaves no object.
  base::Result<void> UnmarshalJSON(std::string_view received);
  // The received object (members sorted, numbers as doubles), or null. A
  // query read from BSON may hold what JSON cannot carry (NaN, infinities,
  // binary data): that is an error.
  base::Result<std::string> MarshalJSON() const;
  // Top-level members of the received object (0 when absent).
  size_t Length() const;
  const std::map<std::string, lib::query::Condition>& ToMap() const { return parsed_.Raw; }
  const lib::query::DefaultQuery& Parsed() const { return parsed_; }
  const std::optional<base::json::Any>& GetOriginalRequest() const { return received_; }

  // The received object as a BSON document (an empty document when absent).
  // A member name holding U+0000 cannot be written: "failed to marshal query
  // to bson: %s".
  base::Result<std::vector<uint8_t>> MarshalBSON() const;
  // "failed to unmarshal query from bson: %s", "failed to parse query from
  // bson: %w".
  base::Result<void> UnmarshalBSON(const std::vector<uint8_t>& bson);

  friend Query Make(const std::map<std::string, base::json::Any>& m);

 private:
  std::optional<base::json::Any> received_;
  lib::query::DefaultQuery parsed_;
};

// A query from a map built in code; the map must parse (a failure is a
// programming error and aborts).
Query Make(const std::map<std::string, base::json::Any>& m);

}  // namespace server::core::query

template <>
struct base::json::Codec<server::core::query::Query> {
  using Q = server::core::query::Query;
  static void Encode(Encoder& e, const Q& q) {
    if (q.GetOriginalRequest()) {
      Codec<Any>::Encode(e, *q.GetOriginalRequest());
    } else {
      e.Null();
    }
  }
  static Result<void> Read(Reader& r, Q& q, DecodeState&);
  static bool IsEmpty(const Q& q) { return !q.GetOriginalRequest(); }
  static std::string GoType() { return "query.Query"; }
};
