// Lists of stored documents the way the server pages them: a list request
// {"skip", "limit", "sort": {"key", "direction"}, "query"} applied to JSON
// documents. Query keys may be dotted paths into nested objects
// ("detail.csvID").
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/core/error.h"
#include "sandbox/http_message.h"

namespace sandbox {

using Json = nlohmann::ordered_json;

// Whether `doc` matches `query` (an object; null matches everything).
// Members are ANDed; a scalar is equality; an object holds operators ("eq",
// "ne", "in", "not", "regex", "<", "<=", ">", ">="); "or" holds a list of
// queries. Values of fields named "...At" compare as RFC 3339 times.
base::Result<bool> Matches(const Json& doc, const Json& query);

// The value at a dotted path; null when absent.
Json ValueAt(const Json& doc, const std::string& path);

// Filters, sorts (stable, by sort.key, "asc" or "desc"), then skips and
// limits. Fails with a message for the 400
// answer on a malformed request.
base::Result<Json> ListDocuments(const std::vector<Json>& docs, const Json& request);

// The answer to a list request in the body of `req`: the JSON array, or 400
// with the reason.
HttpReply ListReply(const HttpRequest& req, const std::vector<Json>& docs);

}  // namespace sandbox
