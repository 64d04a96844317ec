/*
 * Holds a query in two forms, the object as received and its parse with DN values made canonical,
 * and keeps the two in step. UnmarshalJSON, UnmarshalBSON and Make build the object, run it
 * through ParseWithDN and store both forms only once that succeeds, so a failed read leaves the
 * earlier query in place. Writing and Length use the received object alone, which is why a DN goes
 * out spelled as it came in.
 */
#include "server/core/query/query.h"

#include <cstdio>
#include <cstdlib>

#include "base/json/tree.h"
#include "server/lib/dn/dn.h"

namespace server::core::query {

namespace {

const DNConverter kDNConverter;

base::Result<lib::query::DefaultQuery> ParseWithDN(const base::json::Any& object) {
  return lib::query::Parse(object, {&kDNConverter});
}

// Nested values as plain maps and lists (what a BSON reader may hand over
// as ordered documents or typed arrays).
nlohmann::json Plain(const nlohmann::json& v) {
  if (v.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, x] : v.items()) out[k] = Plain(x);
    return out;
  }
  if (v.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& x : v) out.push_back(Plain(x));
    return out;
  }
  // Scalars, and binary data with them, pass through as they are; only objects and arrays are
  // rebuilt.
  return v;
}

}  // namespace

base::Result<lib::query::Value> DNConverter::ConvertValue(const std::string& s) const {
  auto dn = lib::dn::ParseDN(s);
  if (!dn) return base::Fail(base::Wrap("failed to parse as DN", dn.error()));
  return lib::query::Value(lib::dn::CanonicalDN(*dn));
}

// Names are compared exactly, case included: "groupDN" matches, "groupdn" does not.
bool DNConverter::Match(std::string_view field) const {
  return field == "dn" || field == "groupDN" || field == "memberDN";
}

base::Result<void> Query::UnmarshalJSON(std::string_view received) {
  base::json::Node::Kind kind = base::json::Node::Kind::kNull;
  base::json::Reader reader(received);
  if (!reader.Peek(kind)) return base::Fail("failed to unmarshal query: " + std::string(received));
  // A null clears both forms and still succeeds, so Length is 0 afterwards and the query writes as
  // null again.
  if (kind == base::json::Node::Kind::kNull) {
    received_.reset();
    parsed_ = {};
    return {};
  }
  std::map<std::string, base::json::Any> members;
  if (kind != base::json::Node::Kind::kObject || !base::json::Unmarshal(received, members)) {
    return base::Fail("failed to unmarshal query: " + std::string(received));
  }
  base::json::Any object(std::move(members));
  auto parsed = ParseWithDN(object);
  if (!parsed) return base::Fail(base::Wrap("failed to parse query", parsed.error()));
  received_ = std::move(object);
  parsed_ = *std::move(parsed);
  return {};
}

size_t Query::Length() const { return received_ ? base::json::TreeOf(*received_).size() : 0; }

base::Result<std::string> Query::MarshalJSON() const { return base::json::MarshalChecked(*this, false); }

base::Result<std::vector<uint8_t>> Query::MarshalBSON() const {
  try {
    // BSON has no top-level null, so an absent query becomes an empty document. Read back, it is
    // an object without members, whose JSON is {} and no longer null.
    if (!received_) return nlohmann::json::to_bson(nlohmann::json::object());
    return nlohmann::json::to_bson(base::json::TreeOf(*received_));
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("failed to marshal query to bson: ") + e.what());
  }
}

base::Result<void> Query::UnmarshalBSON(const std::vector<uint8_t>& bson) {
  // The flags make the reader refuse bytes left over after the document and report bad input as a
  // discarded value instead of throwing, hence the check that follows.
  const nlohmann::json read = nlohmann::json::from_bson(bson, true, false);
  if (read.is_discarded() || !read.is_object()) {
    std::string raw(bson.begin(), bson.end());
    return base::Fail("failed to unmarshal query from bson: " + raw);
  }
  base::json::Any doc = base::json::FromTree(Plain(read));
  auto parsed = ParseWithDN(doc);
  if (!parsed) return base::Fail(base::Wrap("failed to parse query from bson", parsed.error()));
  received_ = std::move(doc);
  parsed_ = *std::move(parsed);
  return {};
}

Query Make(const std::map<std::string, base::json::Any>& m) {
  base::json::Any object(m);
  auto parsed = ParseWithDN(object);
  if (!parsed) {
    std::fprintf(stderr, "query.Make: %s\n", parsed.error().Text().c_str());
    std::abort();
  }
  // Values are taken as given and do not pass through JSON text, so the 3 in {"count", 3} parses
  // as an Int and not as a double.
  Query q;
  q.received_ = std::move(object);
  q.parsed_ = *std::move(parsed);
  return q;
}

}  // namespace server::core::query

namespace base::json {

Result<void> Codec<server::core::query::Query>::Read(Reader& r, Q& q, DecodeState&) {
  std::string_view text;  // the value as it stood, as an UnmarshalJSON method is handed it
  // Skip moves the reader past the value and also hands back its text, which lets UnmarshalJSON
  // quote it unchanged in an error.
  if (!r.Skip(&text)) return Reader::SyntaxError();
  return q.UnmarshalJSON(text);
}

}  // namespace base::json
