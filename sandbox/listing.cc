/*
 * Answers list requests over a vector of JSON documents. ListReply parses the request and hands it
 * to ListDocuments, which filters with Matches, then sorts, then pages; a failure on the way comes
 * back as a 400 with its text. Filter and sort both read fields through ValueAt and compare them
 * through Order, so "..." + "At" fields are treated as times in both.
 */
#include "sandbox/listing.h"

#include <algorithm>
#include <regex>

#include "base/gotext/gotime.h"

namespace sandbox {
namespace {

// Only the end is tested, so a dotted path such as "detail.createdAt" counts too; a field named
// just "At" does not.
bool IsTimeField(const std::string& field) { return field.size() > 2 && field.ends_with("At"); }

// -1, 0, 1, or nullopt when the two values have no order.
std::optional<int> Order(const std::string& field, const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.is_string() && b.is_string()) {
    const auto& x = a.get_ref<const std::string&>();
    const auto& y = b.get_ref<const std::string&>();
    if (IsTimeField(field)) {
      auto tx = base::ParseRFC3339(x), ty = base::ParseRFC3339(y);
      // Compared as times, T12:00:00+02:00 equals T10:00:00Z of the same day. If either text does
      // not parse, both are compared as plain strings.
      if (tx && ty) return *tx < *ty ? -1 : (*tx > *ty ? 1 : 0);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // false sorts before true.
  if (a.is_boolean() && b.is_boolean()) return a == b ? 0 : (a.get<bool>() ? 1 : -1);
  if (a.is_null() && b.is_null()) return 0;
  return std::nullopt;
}

bool Equal(const std::string& field, const Json& a, const Json& b) {
  auto o = Order(field, a, b);
  // Values without an order, such as two arrays or a string and a number, fall back to plain JSON
  // equality.
  return o ? *o == 0 : a == b;
}

base::Result<bool> MatchOperators(const std::string& field, const Json& value, const Json& ops) {
  // All operators must hold, so {">": 1, "<=": 5} is a range. The first that fails ends the loop,
  // and a malformed one after it is not reported.
  for (const auto& [op, operand] : ops.items()) {
    bool ok = true;
    if (op == "eq") {
      ok = Equal(field, value, operand);
    } else if (op == "ne") {
      // An absent field arrives as null, so it satisfies "ne" with any operand but null.
      ok = !Equal(field, value, operand);
    } else if (op == "in") {
      if (!operand.is_array()) return base::Fail("in values should be an array");
      ok = std::any_of(operand.begin(), operand.end(), [&](const Json& v) { return Equal(field, value, v); });
    } else if (op == "not") {
      if (!operand.is_object()) return base::Fail("not should be an object");
      auto inner = MatchOperators(field, value, operand);
      if (!inner) return inner;
      // Negates the operators as a group: for {"not": {">": 1, "<": 5}} a value of 7 fails the
      // inner range and so matches.
      ok = !*inner;
    } else if (op == "regex") {
      if (!operand.is_object() || !operand.contains("pattern") || !operand["pattern"].is_string()) {
        return base::Fail("regex should hold a pattern");
      }
      auto flags = std::regex::ECMAScript;
      if (operand.value("options", "").find('i') != std::string::npos) flags |= std::regex::icase;
      try {
        // The pattern may match anywhere in the text. For a value that is not a string it is never
        // compiled, so a bad pattern goes unreported there.
        ok = value.is_string() &&
             std::regex_search(value.get<std::string>(), std::regex(operand["pattern"].get<std::string>(), flags));
      } catch (const std::regex_error& e) {
        return base::Fail(std::string("invalid regex: ") + e.what());
      }
    } else if (op == "<" || op == "<=" || op == ">" || op == ">=") {
      auto o = Order(field, value, operand);
      // Values without an order fail all four: an absent field is neither below nor above a
      // number.
      ok = o && ((op == "<" && *o < 0) || (op == "<=" && *o <= 0) || (op == ">" && *o > 0) || (op == ">=" && *o >= 0));
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Json ValueAt(const Json& doc, const std::string& path) {
  const Json* at = &doc;
  size_t start = 0;
  for (;;) {
    // For "a.b" the first round looks up "a" and moves start to 2; the second finds no dot, looks
    // up "b" and returns it.
    size_t dot = path.find('.', start);
    std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
    if (dot == std::string::npos) return *at;
    start = dot + 1;
  }
}

base::Result<bool> Matches(const Json& doc, const Json& query) {
  if (query.is_null()) return true;
  if (!query.is_object()) return base::Fail("query should be an object");
  for (const auto& [field, want] : query.items()) {
    // "or" is reserved here, so a top-level member of that name cannot be queried directly.
    if (field == "or") {
      if (!want.is_array()) return base::Fail("or should be a list of queries");
      // An empty list matches every document.
      bool any = want.empty();
      for (const Json& alt : want) {
        auto m = Matches(doc, alt);
        if (!m) return m;
        // The loop goes on after a hit, so that a malformed later alternative still fails the
        // request.
        any = any || *m;
      }
      if (!any) return false;
      continue;
    }
    const Json value = ValueAt(doc, field);
    // An object is always read as operators; equality with an object has to be written {"eq":
    // {...}}.
    base::Result<bool> m = want.is_object() ? MatchOperators(field, value, want) : Equal(field, value, want);
    if (!m || !*m) return m;
  }
  return true;
}

base::Result<Json> ListDocuments(const std::vector<Json>& docs, const Json& request) {
  if (!request.is_object()) return base::Fail("list request should be an object");
  // As the server reads them: a negative skip is 0; a limit of 0 or below
  // is 10, above 500 is 500; no limit member, no limit.
  int64_t skip = 0, limit = 0;
  if (auto it = request.find("skip"); it != request.end() && !it->is_null()) {
    // A number written as 10.0 is not an integer to the JSON library and is refused.
    if (!it->is_number_integer()) return base::Fail("failed to unmarshal skip: " + it->dump());
    skip = std::max<int64_t>(0, it->get<int64_t>());
  }
  if (auto it = request.find("limit"); it != request.end() && !it->is_null()) {
    if (!it->is_number_integer()) return base::Fail("failed to unmarshal limit: " + it->dump());
    limit = it->get<int64_t>();
    limit = limit <= 0 ? 10 : std::min<int64_t>(limit, 500);
  }
  std::string key;
  bool descending = false;
  if (auto it = request.find("sort"); it != request.end() && it->is_object()) {
    key = it->value("key", "");
    const std::string direction = it->value("direction", "asc");
    if (direction != "asc" && direction != "desc") return base::Fail("direction should be 'asc' or 'desc'");
    descending = direction == "desc";
  }
  const Json query = request.value("query", Json());

  // Pointers into docs; only the documents of the final page are copied.
  std::vector<const Json*> hits;
  for (const Json& d : docs) {
    auto m = Matches(d, query);
    if (!m) return base::Fail(m.error());
    if (*m) hits.push_back(&d);
  }
  if (!key.empty()) {
    std::stable_sort(hits.begin(), hits.end(), [&](const Json* a, const Json* b) {
      auto o = Order(key, ValueAt(*a, key), ValueAt(*b, key));
      return o && *o < 0;
    });
    // Descending is the exact reverse, so that of equal keys the later
    // stored comes first, as with the newest of equal times.
    if (descending) std::reverse(hits.begin(), hits.end());
  }
  Json out = Json::array();
  // A skip past the last hit gives an empty array. With skip 2 and limit 3, hits 2, 3 and 4 are
  // returned.
  for (size_t i = static_cast<size_t>(skip); i < hits.size(); ++i) {
    // Here 0 can only mean that no limit was given, as a requested 0 has become 10.
    if (limit > 0 && static_cast<int64_t>(out.size()) >= limit) break;
    out.push_back(*hits[i]);
  }
  return out;
}

HttpReply ListReply(const HttpRequest& req, const std::vector<Json>& docs) {
  // An empty body counts as {}, which lists everything in stored order.
  auto body = req.body.empty() ? std::optional<Json>(Json::object()) : ParseJsonBody(req);
  if (!body) return HttpReply::Message(400, "invalid list request");
  auto list = ListDocuments(docs, *body);
  if (!list) return HttpReply::Message(400, list.error().Text());
  return HttpReply::Json(200, *list);
}

}  // namespace sandbox
