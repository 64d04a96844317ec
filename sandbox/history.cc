/*
 * Checks creation requests before they reach the history store in `state`, and serves its records
 * as a list or singly. The handlers keep a reference to `state`, so it must outlive the router.
 */
#include "sandbox/history.h"

#include "sandbox/listing.h"

namespace sandbox {

void RegisterHistory(Router& router, State& state) {
  router.Add("POST", "/p/history", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "invalid history request");
    std::string fields[4];
    const char* names[4] = {"type", "result", "failedType", "message"};
    for (int i = 0; i < 4; ++i) {
      auto it = body->find(names[i]);
      // The first member that is absent, not a string or empty is named in the reply: {"type":
      // "a"} gives "result is required".
      if (it == body->end() || !it->is_string() || it->get<std::string>().empty()) {
        return HttpReply::Message(400, std::string(names[i]) + " is required");
      }
      fields[i] = it->get<std::string>();
    }
    // An absent detail becomes null, the same as one sent as null.
    nlohmann::ordered_json detail = body->value("detail", nlohmann::ordered_json());
    if (!detail.is_null() && !detail.is_object()) {
      return HttpReply::Message(400, "detail must be an object");
    }
    // The arguments follow the order of `names`.
    return HttpReply::Json(201, state.histories.Add(fields[0], fields[1], fields[2], fields[3], detail));
  });
  router.Add("GET", "/p/histories",
             [&state](const HttpRequest& req, const PathParams&) { return ListReply(req, state.histories.Records()); });
  router.Add("GET", "/p/history/{id}", [&state](const HttpRequest&, const PathParams& p) {
    auto h = state.histories.Find(p.at("id"));
    if (!h) return HttpReply::Message(404, "history not found");
    return HttpReply::Json(200, *h);
  });
}

}  // namespace sandbox
