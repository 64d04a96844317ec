#include "sandbox/request_log.h"

namespace sandbox {

namespace {

// The body as logged: a password sent to /p/password shows as "***".
std::string LoggedBody(const HttpRequest& req) {
  std::string body = req.body.substr(0, RequestLog::kLogBodyLimit);
  if (req.path != "/p/password") return body;
  auto j = nlohmann::ordered_json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "";
  if (j.contains("password")) j["password"] = "***";
  return j.dump();
}

}  // namespace

void RequestLog::Record(const HttpRequest& req) {
  nlohmann::ordered_json e = {
      {"method", req.method},
      {"path", req.path},
      {"query", req.query},
      {"headers", req.headers},
      {"body", LoggedBody(req)},
      {"bodySize", req.body_size},
      {"bodyTruncated", req.body_truncated || req.body.size() > kLogBodyLimit},
      {"chunked", req.chunked},
      {"remoteAddr", req.remote_ip + ":" + std::to_string(req.remote_port)},
  };
  if (req.multipart) {
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    for (const FormPart& p : req.parts) {
      parts.push_back({{"name", p.name}, {"filename", p.filename}, {"contentType", p.content_type}, {"size", p.size}});
    }
    e["multipart"] = std::move(parts);
  }
  std::lock_guard lock(mu_);
  entries_.push_back(std::move(e));
}

nlohmann::ordered_json RequestLog::All() const {
  std::lock_guard lock(mu_);
  return nlohmann::ordered_json(entries_);
}

void RequestLog::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

}  // namespace sandbox
