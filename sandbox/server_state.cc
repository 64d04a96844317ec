/*
 * Counts the documents of the in-memory stores and carries out server-wide actions such as a
 * restart or the end of login sessions. Both count routes read the stores through Collections,
 * which gathers their documents by name for the request at hand. The restart is reachable through
 * both routers and acts on the same server clock.
 */
#include "base/gotext/gotime.h"
#include "sandbox/listing.h"
#include "sandbox/operations.h"
#include "sandbox/state.h"

namespace sandbox {

namespace {

// The documents of the database's collections, by name.
std::map<std::string, std::vector<Json>> Collections(State& state) {
  // The stores are read one after another, so under concurrent changes the lists need not belong
  // to one moment. A new collection added here shows up in both count routes.
  return {{"histories", state.histories.Records()}, {"schedules", state.schedules.All()}, {"tasks", state.tasks.All()}};
}

HttpReply Ok() { return HttpReply::Json(200, {{"message", "ok"}}); }

}  // namespace

void RegisterServerState(Router& api, Router& control, State& state) {
  api.Add("GET", "/p/server/db/collections/count", [&state](const HttpRequest& req, const PathParams&) {
    std::vector<Json> names;
    for (const auto& [name, docs] : Collections(state)) names.push_back({{"name", name}, {"count", docs.size()}});
    // A request without a body lists as if it had sent "{}"; a body that fails to parse is
    // refused.
    auto body = req.body.empty() ? std::optional<Json>(Json::object()) : ParseJsonBody(req);
    if (!body) return HttpReply::Message(400, "invalid list request");
    // The sort of the request names no field of a collection: by name.
    Json request = *body;
    request["sort"] = {{"key", "name"}, {"direction", "asc"}};
    auto page = ListDocuments(names, request);
    if (!page) return HttpReply::Message(400, page.error().Text());
    Json out = Json::object();
    // The page of name and count records is folded into one object, such as {"tasks": 2}.
    for (const Json& c : *page) out[c["name"].get<std::string>()] = c["count"];
    return HttpReply::Json(200, out);
  });
  api.Add("GET", "/p/server/db/collection/{name}/count", [&state](const HttpRequest& req, const PathParams& p) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "invalid count request");
    const Json fields = body->value("fields", Json());
    if (!fields.is_array() || fields.empty()) return HttpReply::Message(400, "fields is required");
    // The index must be present but has no effect on the count.
    if (!body->value("index", Json()).is_string() || (*body)["index"].get<std::string>().empty()) {
      return HttpReply::Message(400, "index is required");
    }
    auto collections = Collections(state);
    auto it = collections.find(p.at("name"));
    if (it == collections.end()) return HttpReply::Message(404, "collection not found");
    const Json query = body->value("query", Json());
    Json out = Json::object();
    std::map<std::string, int64_t> counts;
    for (const Json& doc : it->second) {
      auto m = Matches(doc, query);
      // One failed match refuses the whole request. An empty collection evaluates no query and
      // answers with an empty object.
      if (!m) return HttpReply::Message(400, m.error().Text());
      if (!*m) continue;
      std::string key;
      for (const Json& f : fields) {
        if (!key.empty()) key += ",";
        Json v = f.is_string() ? ValueAt(doc, f.get<std::string>()) : Json();
        // Strings join the key bare and other values as JSON text: a status of Queued and a number
        // 3 give "Queued,3". A field name that is not a string contributes "null".
        key += v.is_string() ? v.get<std::string>() : v.dump();
      }
      ++counts[key];
    }
    for (const auto& [k, n] : counts) out[k] = n;
    return HttpReply::Json(200, out);
  });
  api.Add("GET", "/p/server/env/status", [&state](const HttpRequest&, const PathParams&) {
    return HttpReply::Json(200,
                           {{"startedAt", base::FormatRFC3339Nano(base::Time::FromSystem(state.server.StartedAt()))}});
  });
  api.Add("POST", "/p/server/system/restart", [&state](const HttpRequest&, const PathParams&) {
    state.server.Restart();
    return Ok();
  });
  api.Add("DELETE", "/p/server/login/sessions", [&state](const HttpRequest&, const PathParams&) {
    // Drops the stored tokens; schedules, tasks and histories stay.
    state.tokens.Clear();
    return Ok();
  });
  // Control paths are answered before the credential check, so a test can restart the server
  // without logging in.
  control.Add("POST", "/_sandbox/restart", [&state](const HttpRequest&, const PathParams&) {
    state.server.Restart();
    return Ok();
  });
}

}  // namespace sandbox
