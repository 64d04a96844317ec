#include "client/log/handler.h"
#include "base/core/context.h"
#include "client/api/history.h"
#include "client/api/report_guard.h"

#include <map>

namespace client::log {

namespace {

// The identifier set gathered from a record's attributes.
struct IDs {
  std::string type, id, dn, entryUUID, primaryID, uniqueID;

  std::string* Field(const std::string& key) {
    if (key == "type") return &type;
    if (key == "id") return &id;
    if (key == "dn") return &dn;
    if (key == "entryUUID") return &entryUUID;
    if (key == "primaryID") return &primaryID;
    if (key == "uniqueID") return &uniqueID;
    return nullptr;
  }
  bool Empty() const {
    return type.empty() && id.empty() && dn.empty() && entryUUID.empty() && primaryID.empty() && uniqueID.empty();
  }
  base::json::Any ToAny() const {
    return base::json::Any(std::map<std::string, base::json::Any>{{"type", type},
                                                                  {"id", id},
                                                                  {"dn", dn},
                                                                  {"entryUUID", entryUUID},
                                                                  {"primaryID", primaryID},
                                                                  {"uniqueID", uniqueID}});
  }
};

base::log::HandlerOptions SharedOptions() { return base::log::HandlerOptions{}; }

}  // namespace

Handler::Handler(std::shared_ptr<base::log::Handler> inner, api::Client* client, std::string failedType)
    : inner_(std::move(inner)), client_(client), failedType_(std::move(failedType)) {}

void Handler::Handle(const base::log::Record& record) {
  inner_->Handle(record);
  if (record.level < base::log::Level::kError) return;
  // Records that arise while this thread sends a report, or holds the token
  // refresh lock, are written but not reported again.
  if (api::ReportGuard::Active()) return;
  api::ReportGuard guard;

  std::map<std::string, base::json::Any> detail;
  IDs ids;
  for (const auto& attr : record.attrs) {
    const auto& v = attr.value.Variant();
    if (const auto* e = std::get_if<base::Error>(&v)) {
      detail[attr.key] = e->Text();
      continue;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
      if (std::string* f = ids.Field(attr.key)) {
        *f = *s;
        continue;
      }
    }
    detail[attr.key] = base::log::ToAny(attr.value);
  }
  if (!ids.Empty()) detail["ids"] = ids.ToAny();

  // The report outlives the run's cancellation (a cancelled command is
  // reported too) but not a signal that arrives while it is sent, and it
  // never holds the run up for longer than kReportTimeout.
  const base::Context ctx = base::Context::WithTimeout(base::SignalContextFromNow(), kReportTimeout);
  auto sent = api::CreateHistory(ctx, *client_, "IDFederation", "Failed", failedType_, record.message, detail);
  if (!sent) {
    base::log::Record failed;
    failed.time = record.time;
    failed.source = record.source;
    failed.level = base::log::Level::kError;
    failed.message = "failed to create the error log history: " + sent.error().Text();
    inner_->Handle(failed);
  }
}

void UseJsonFormat() { base::log::SetDefault(base::log::NewJSONHandler(SharedOptions())); }

void InitLogger(api::Client* client, const std::string& failedType, bool use_json) {
  auto inner = use_json ? base::log::NewJSONHandler(SharedOptions()) : base::log::NewTextHandler(SharedOptions());
  base::log::SetDefault(std::make_shared<Handler>(std::move(inner), client, failedType));
}

}  // namespace client::log
