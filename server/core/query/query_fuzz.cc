// Arbitrary bytes through the query language, read both as the JSON of a
// list request's query and as a BSON document: no crash and no exception,
// and whatever is accepted writes back (as JSON and as BSON) to a form that
// reads again to the same query. The parser without converters accepts
// whatever the DN converter's parse accepts, and the comparisons of the
// parsed values never fail.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "base/log/log.h"
#include "server/core/query/query.h"
#include "server/lib/query/query.h"

namespace lq = server::lib::query;
using server::core::query::Query;

namespace {

void Require(bool ok, const char* what, size_t size) {
  if (ok) return;
  std::fprintf(stderr, "query_fuzz: %s for %zu bytes of input\n", what, size);
  std::abort();
}

// A few values of each kind the comparisons tell apart.
const std::vector<lq::Value>& Probes() {
  static const std::vector<lq::Value> kProbes = {lq::Null{},
                                                 std::string("10"),
                                                 true,
                                                 9.5,
                                                 float(2.5),
                                                 int32_t{7},
                                                 int64_t{-7},
                                                 lq::Int{3},
                                                 uint32_t{4},
                                                 uint64_t{5},
                                                 lq::Uint{6},
                                                 base::Time{},
                                                 std::vector<std::string>{"a", "1"}};
  return kProbes;
}

void CompareAll(const lq::Value& v) {
  for (const char* symbol : {"<", "<=", "=", ">=", ">", "!"}) {
    for (const lq::Value& p : Probes()) {
      (void)lq::CompareAny(v, p, symbol);
      (void)lq::CompareAny(p, v, symbol);
    }
  }
}

void Exercise(const lq::DefaultQuery& q, int depth) {
  for (const auto& [field, condition] : q.GetKeyValue()) {
    if (const auto* v = std::get_if<lq::Value>(&condition)) {
      if (depth == 0) CompareAll(*v);
    } else if (const auto* ops = std::get_if<std::vector<lq::Operator>>(&condition)) {
      for (const lq::Operator& op : *ops) {
        std::visit(
            [](const auto& o) {
              if constexpr (std::is_base_of_v<lq::ComparisonOperator, std::decay_t<decltype(o)>>) {
                for (const lq::Value& p : Probes()) (void)o.Compare(p);
              }
            },
            op.op);
      }
    } else if (depth < 4) {
      for (const lq::DefaultQuery& alt : std::get<lq::OR>(condition).Queries) Exercise(alt, depth + 1);
    }
  }
}

// The query's own forms read back to the same query. A query read from JSON
// always writes as JSON; one read from BSON may hold what JSON cannot carry.
void RoundTrip(const Query& q, bool from_text, size_t size) {
  auto json = q.MarshalJSON();
  Require(json.has_value() || !from_text, "a query read from JSON does not write as JSON", size);
  if (json) {
    Query from_json;
    Require(base::json::Unmarshal(*json, from_json).has_value(), "MarshalJSON does not read back", size);
    auto again = from_json.MarshalJSON();
    Require(again.has_value(), "the JSON form read back does not write", size);
    // Names of BSON members that differ only in bad UTF-8 may become one.
    Require(from_text ? from_json.Length() == q.Length() : from_json.Length() <= q.Length(),
            "JSON form changed the member count", size);
    if (from_text) {
      Require(*again == *json, "JSON form is not a fixed point", size);
    } else {
      // BSON strings need not be UTF-8 (the first JSON form writes each bad
      // byte as the escape \ufffd, which reads back as the character and is
      // written raw from then on; names may collide), and BSON integers are written exactly but
      // read back as doubles: from the second JSON form on, a fixed point.
      Query third;
      Require(base::json::Unmarshal(*again, third).has_value(), "second JSON form does not read back", size);
      auto third_json = third.MarshalJSON();
      Require(third_json.has_value() && *third_json == *again, "second JSON form is not a fixed point", size);
    }
  }

  auto bson = q.MarshalBSON();
  if (!bson) {
    // Only a member name holding U+0000 has no BSON form.
    Require(bson.error().Text().starts_with("failed to marshal query to bson: "), "unprefixed BSON error", size);
    Require(json.has_value() && json->find("\\u0000") != std::string::npos, "BSON refused a writable query", size);
    return;
  }
  Query from_bson;
  Require(from_bson.UnmarshalBSON(*bson).has_value(), "MarshalBSON does not read back", size);
  auto bson_again = from_bson.MarshalBSON();
  Require(bson_again.has_value() && *bson_again == *bson, "BSON form is not a fixed point", size);
  if (json) {
    auto json_again = from_bson.MarshalJSON();
    Require(json_again.has_value() && *json_again == (q.GetOriginalRequest() ? *json : "{}"),
            "BSON form changed the query", size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // CompareAny warns about unsupported comparisons: format, then drop.
  base::log::SetDefault(base::log::NewTextHandler({.sink = [](std::string_view) {}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Query q;
  if (auto r = base::json::Unmarshal(text, q); r) {
    auto plain = lq::UnmarshalDefaultQuery(text);
    // null reads as no query; the parser without converters wants an object.
    Require(plain.has_value() || !q.GetOriginalRequest(), "parse without converters rejects an accepted query", size);
    Exercise(q.Parsed(), 0);
    RoundTrip(q, true, size);
  } else {
    Require(!r.error().Text().empty(), "empty error", size);
  }

  Query b;
  if (b.UnmarshalBSON(std::vector<uint8_t>(data, data + size))) {
    Exercise(b.Parsed(), 0);
    RoundTrip(b, false, size);
  }
  return 0;
}
