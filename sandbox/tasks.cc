/*
 * Keeps a queue of task records that clients can add to, list, cancel and delete. No handler here
 * runs a task: a new one stays queued until a cancel or delete, and tests load records in other
 * states through the control route. Status decides what is allowed, as deletion needs a queued
 * task and cancelling needs one that is not final.
 */
#include "base/gotext/gotime.h"
#include "sandbox/listing.h"
#include "sandbox/operations.h"
#include "sandbox/state.h"
#include "server/core/task/entity.h"

namespace sandbox {

namespace {

std::string Now() { return base::FormatRFC3339Nano(base::Time::FromSystem(std::chrono::system_clock::now())); }

// The comparison is exact, so a kind in different letter case is unknown.
bool KnownKind(const std::string& kind) {
  for (const char* k : server::core::task::kKinds) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace

void RegisterTasks(Router& api, Router& control, State& state) {
  api.Add("GET", "/p/server/tasks",
          [&state](const HttpRequest& req, const PathParams&) { return ListReply(req, state.tasks.All()); });
  api.Add("GET", "/p/server/task/{id}", [&state](const HttpRequest&, const PathParams& p) {
    auto t = state.tasks.Find(p.at("id"));
    return t ? HttpReply::Json(200, *t) : HttpReply::Message(404, "task not found");
  });
  api.Add("POST", "/p/server/task", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "invalid task request");
    const Json lane = body->value("lane", Json());
    const Json resource = body->value("resource", Json());
    if (!lane.is_string() || lane.get<std::string>().empty()) return HttpReply::Message(400, "lane is required");
    // The kind is checked to be a string first, since get<std::string>() throws on other JSON
    // types.
    if (!resource.is_object() || !resource.value("kind", Json()).is_string() ||
        !KnownKind(resource["kind"].get<std::string>())) {
      return HttpReply::Message(400, "resource.kind is invalid");
    }
    // Rebuilt with three members, so a missing target becomes "" and a missing payload null, and
    // other members are dropped. The duplicate check below compares this same form; without it,
    // leaving out the target and sending "" would look like different tasks.
    Json res = {{"target", resource.value("target", "")},
                {"kind", resource["kind"]},
                {"payload", resource.value("payload", Json())}};
    // The same queued task is not queued twice.
    auto same = state.tasks.FindIf([&](const Json& t) {
      return t.value("status", "") == server::core::task::kQueued && t.value("lane", Json()) == lane &&
             t.value("resource", Json()) == res;
    });
    if (same) return HttpReply::Json(200, *same);
    Json t = {{"id", NewId()}, {"lane", lane}, {"resource", res}, {"status", "Queued"}, {"registeredAt", Now()}};
    state.tasks.Insert(t);
    return HttpReply::Json(201, t);
  });
  api.Add("DELETE", "/p/server/task/{id}", [&state](const HttpRequest&, const PathParams& p) {
    auto t = state.tasks.Find(p.at("id"));
    if (!t) return HttpReply::Message(404, "task not found");
    if (t->value("status", "") != server::core::task::kQueued) {
      return HttpReply::Message(409, "only a queued task can be deleted");
    }
    state.tasks.Remove(p.at("id"));
    return HttpReply::Json(200, {{"message", "ok"}});
  });
  api.Add("POST", "/p/server/task/{id}/cancel", [&state](const HttpRequest&, const PathParams& p) {
    bool final = false;
    // Update tells whether the id exists, and the flag carries the second outcome out of the
    // callback. A task in a final status is left as it is, so its completedAt does not change.
    bool found = state.tasks.Update(p.at("id"), [&](Json& t) {
      const std::string status = t.value("status", "");
      if (server::core::task::IsFinalStatus(status)) {
        final = true;
        return;
      }
      t["status"] = server::core::task::kCanceled;
      t["completedAt"] = Now();
    });
    // The missing task is tested first, because the callback sets the flag just for a record that
    // was found.
    if (!found) return HttpReply::Message(404, "task not found");
    if (final) return HttpReply::Message(409, "the task has already completed");
    return HttpReply::Json(200, {{"message", "ok"}});
  });
  control.Add("POST", "/_sandbox/tasks", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_array()) return HttpReply::Message(400, "want a list of task records");
    // Records go in as given, without the checks of the POST route above, so a test can set up a
    // status that route does not produce.
    for (const Json& t : *body) state.tasks.Insert(t);
    return HttpReply::Json(200, {{"message", "ok"}});
  });
}

}  // namespace sandbox
