/*
 * Turns control requests into calls on the shared State, and their outcome into JSON replies. The
 * handlers capture the State by reference, so it must outlive the router. They take no lock of
 * their own, and a body that cannot be used is answered with 400.
 */
#include "sandbox/control.h"

namespace sandbox {
namespace {

HttpReply Done() { return HttpReply::Json(200, {{"message", "ok"}}); }

}  // namespace

void RegisterControl(Router& router, State& state) {
  router.Add("POST", "/_sandbox/faults", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body) return HttpReply::Message(400, "fault script is not JSON");
    // Load judges the script's content; its error text goes back to the caller as the 400 message.
    if (auto r = state.faults.Load(*body); !r) return HttpReply::Message(400, r.error().Text());
    return Done();
  });
  router.Add("GET", "/_sandbox/faults", [&state](const HttpRequest&, const PathParams&) {
    return HttpReply::Json(200, state.faults.Remaining());
  });
  router.Add("DELETE", "/_sandbox/faults", [&state](const HttpRequest&, const PathParams&) {
    state.faults.Clear();
    return Done();
  });
  router.Add("POST", "/_sandbox/hold", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    // is_object has to be tested first, because value() throws on anything else. A missing key
    // falls back to null, which fails the type test, so it gets the same 400 as a wrong type. For
    // afterBytes, 0 passes while -1 and 1.5 do not.
    if (!body || !body->is_object() || !body->value("path", nlohmann::ordered_json()).is_string() ||
        !body->value("afterBytes", nlohmann::ordered_json()).is_number_unsigned()) {
      return HttpReply::Message(400, "want {\"path\": text, \"afterBytes\": n}");
    }
    state.hold.Arm((*body)["path"].get<std::string>(), (*body)["afterBytes"].get<uint64_t>());
    return Done();
  });
  router.Add("GET", "/_sandbox/hold",
             [&state](const HttpRequest&, const PathParams&) { return HttpReply::Json(200, state.hold.Status()); });
  router.Add("DELETE", "/_sandbox/hold", [&state](const HttpRequest&, const PathParams&) {
    state.hold.Release();
    return Done();
  });
  router.Add("GET", "/_sandbox/requests",
             [&state](const HttpRequest&, const PathParams&) { return HttpReply::Json(200, state.requests.All()); });
  router.Add("DELETE", "/_sandbox/requests", [&state](const HttpRequest&, const PathParams&) {
    state.requests.Clear();
    return Done();
  });
  router.Add("GET", "/_sandbox/histories",
             [&state](const HttpRequest&, const PathParams&) { return HttpReply::Json(200, state.histories.All()); });
  router.Add("POST", "/_sandbox/reset", [&state](const HttpRequest&, const PathParams&) {
    state.Reset();
    return Done();
  });
  router.Add("POST", "/_sandbox/expire", [&state](const HttpRequest& req, const PathParams&) {
    bool refresh = false;
    // No body at all means access tokens only, the same as {} or {"refresh": false}.
    if (!req.body.empty()) {
      auto body = ParseJsonBody(req);
      if (!body || !body->is_object()) return HttpReply::Message(400, "want {\"refresh\": bool}");
      auto it = body->find("refresh");
      if (it != body->end() && !it->is_boolean()) {
        return HttpReply::Message(400, "want {\"refresh\": bool}");
      }
      // By now refresh is either absent or a boolean, as null was turned away above, so
      // get<bool>() cannot throw.
      refresh = it != body->end() && it->get<bool>();
    }
    state.tokens.ExpireAll(refresh);
    return Done();
  });
}

}  // namespace sandbox
