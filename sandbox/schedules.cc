/*
 * Serves creation, update, listing and removal of schedules, kept as JSON documents under their
 * scheduleID. Bodies from the JSON routes and the CSV form are both brought into one shape by
 * Settle before they reach the store, so stored schedules have the same set of members. Updates
 * lay the request over the stored document and settle the result again. These handlers compute the
 * next run time but do not run a schedule.
 */
#include "base/gotext/duration.h"
#include "base/gotext/gotime.h"
#include "sandbox/config.h"
#include "sandbox/listing.h"
#include "sandbox/operations.h"
#include "sandbox/state.h"

namespace sandbox {

namespace {

// Stands for "no time set"; a startTime with this value counts as missing when there is no
// interval.
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

std::string FormatTime(std::chrono::system_clock::time_point t) {
  return base::FormatRFC3339Nano(base::Time::FromSystem(t));
}

// Checks a schedule the way the server does and fills in what the server
// computes; the reason of the refusal, or "".
std::string Settle(Json& s) {
  for (const char* key : {"scheduleID", "type", "taskName"}) {
    if (!s.contains(key) || !s[key].is_string() || s[key].get<std::string>().empty()) {
      return std::string(key) + " is required";
    }
  }
  const std::string type = s["type"];
  if (type != "recurring" && type != "onetime") return "type should be recurring or onetime";
  const std::string interval = s.value("interval", "");
  const std::string start = s.value("startTime", "");
  // This asks for either one; the branches below then demand the one their type needs. A onetime
  // schedule with just an interval passes here and is refused for its empty startTime.
  if (interval.empty() && (start.empty() || start == kZeroTime)) return "interval or startTime is required";
  std::string next = kZeroTime;
  if (type == "recurring") {
    auto d = base::ParseDuration(interval);
    // A duration that parses can still be refused: "0s" has a count of 0 and would never move the
    // next run forward.
    if (!d || d->count() <= 0) return "invalid interval: " + interval;
    // Counted from now, not from startTime: an interval of "1h" settled at 10:00 gives 11:00, and
    // a later update counts afresh.
    next = FormatTime(std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(*d));
  } else {
    if (!base::ParseRFC3339(start)) return "invalid startTime: " + start;
    next = start;
  }
  // Built anew so that members not named here are dropped. The argument is replaced at the very
  // end, which leaves it untouched on a refusal.
  Json out = Json::object();
  out["scheduleID"] = s["scheduleID"];
  out["type"] = type;
  out["interval"] = interval;
  out["startTime"] = start.empty() ? kZeroTime : start;
  out["taskName"] = s["taskName"];
  out["description"] = s.value("description", "");
  // Missing, empty or non-object params are left out of the document rather than stored as empty.
  if (s.contains("params") && s["params"].is_object() && !s["params"].empty()) out["params"] = s["params"];
  out["existSchedulerJob"] = true;
  out["nextRunTime"] = next;
  s = std::move(out);
  return "";
}

HttpReply Ok() { return HttpReply::Json(200, {{"message", "ok"}}); }

}  // namespace

void RegisterSchedules(Router& api, State& state) {
  api.Add("GET", "/p/schedules",
          [&state](const HttpRequest& req, const PathParams&) { return ListReply(req, state.schedules.All()); });
  api.Add("GET", "/p/schedule/{id}", [&state](const HttpRequest&, const PathParams& p) {
    auto s = state.schedules.Find(p.at("id"));
    return s ? HttpReply::Json(200, *s) : HttpReply::Message(404, "schedule not found");
  });
  api.Add("POST", "/p/schedule", [&state](const HttpRequest& req, const PathParams&) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "invalid schedule request");
    // Settle rewrites the body in place, so what is stored and sent back includes the computed
    // members.
    if (auto why = Settle(*body); !why.empty()) return HttpReply::Message(400, why);
    if (!state.schedules.Insert(*body)) return HttpReply::Message(409, "schedule already exists");
    return HttpReply::Json(201, *body);
  });
  // Updates merge the members given into the stored schedule.
  auto update = [&state](const HttpRequest& req, const std::string& id, bool csv_only) {
    auto body = ParseJsonBody(req);
    if (!body || !body->is_object()) return HttpReply::Message(400, "invalid schedule request");
    auto current = state.schedules.Find(id);
    if (!current) return HttpReply::Message(404, "schedule not found");
    if (csv_only && current->value("taskName", "") != "csvBatch") {
      return HttpReply::Message(400, "not a csv batch schedule");
    }
    Json merged = *current;
    for (const auto& [k, v] : body->items()) {
      // The id in the path decides; one in the body is ignored. The merge is shallow: a given
      // "params" replaces the stored object whole.
      if (k != "scheduleID") merged[k] = v;
    }
    // Settling again recomputes nextRunTime, so a value sent by the client for it does not
    // survive.
    if (auto why = Settle(merged); !why.empty()) return HttpReply::Message(400, why);
    state.schedules.Update(id, [&](Json& s) { s = merged; });
    return HttpReply::Json(200, merged);
  };
  api.Add("PUT", "/p/schedule/{id}",
          [update](const HttpRequest& req, const PathParams& p) { return update(req, p.at("id"), false); });
  api.Add("PUT", "/p/schedule/csv/{id}",
          [update](const HttpRequest& req, const PathParams& p) { return update(req, p.at("id"), true); });
  api.Add("DELETE", "/p/schedule/{id}", [&state](const HttpRequest&, const PathParams& p) {
    return state.schedules.Remove(p.at("id")) ? Ok() : HttpReply::Message(404, "schedule not found");
  });
  api.Add("POST", "/p/schedule/refresh", [](const HttpRequest&, const PathParams&) { return Ok(); });
  api.Add("POST", "/p/schedule/csv", [&state](const HttpRequest& req, const PathParams&) {
    if (!req.multipart) return HttpReply::Message(400, "multipart form required");
    std::map<std::string, std::string> form;
    const FormPart* file = nullptr;
    for (const FormPart& p : req.parts) {
      // A part named "file" without a filename is treated as a plain field. With several files the
      // last one counts.
      if (p.name == "file" && !p.filename.empty()) {
        file = &p;
      } else {
        form[p.name] = p.content;
      }
    }
    for (const char* key : {"scheduleID", "scheduleType", "type", "operation"}) {
      // The map's operator[] yields an empty string for a missing field, so absent and empty
      // fields get the same answer.
      if (form[key].empty()) return HttpReply::Message(400, std::string(key) + " is required");
    }
    if (file == nullptr) return HttpReply::Message(400, "file is required");
    // The form has two types: "scheduleType" becomes the schedule's type, while "type" goes into
    // params with the operation. Of the file, the name and size are kept, not the content.
    Json s = {{"scheduleID", form["scheduleID"]},
              {"type", form["scheduleType"]},
              {"interval", form["interval"]},
              {"startTime", form["startTime"]},
              {"taskName", "csvBatch"},
              {"description", form["description"]},
              {"params",
               {{"type", form["type"]},
                {"operation", form["operation"]},
                {"fileName", file->filename},
                {"fileSize", file->size}}}};
    if (auto why = Settle(s); !why.empty()) return HttpReply::Message(400, why);
    if (!state.schedules.Insert(s)) return HttpReply::Message(409, "schedule already exists");
    return HttpReply::Json(201, s);
  });
}

}  // namespace sandbox
