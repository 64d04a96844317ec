/*
 * Gives header names one canonical spelling so lookups work in any case, parses bodies without
 * throwing, and builds JSON replies.
 */
#include "sandbox/http_message.h"

#include <cctype>

namespace sandbox {

std::string CanonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    // Only the first letter and a letter right after '-' are raised: "x-REQUEST-id" becomes
    // "X-Request-Id".
    upper = c == '-';
  }
  return out;
}

std::string HttpRequest::Header(const std::string& name) const {
  auto it = headers.find(CanonicalHeaderName(name));
  return it == headers.end() ? std::string() : it->second;
}

std::optional<nlohmann::ordered_json> ParseJsonBody(const HttpRequest& req) {
  auto j = nlohmann::ordered_json::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

HttpReply HttpReply::Json(int status, const nlohmann::ordered_json& body) {
  HttpReply r;
  r.status = status;
  // By default dump throws on a string that is not valid UTF-8; the replace handler writes U+FFFD
  // instead.
  r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  r.headers.emplace_back("Content-Type", "application/json; charset=UTF-8");
  return r;
}

HttpReply HttpReply::Message(int status, const std::string& text) {
  return Json(status, nlohmann::ordered_json{{"message", text}});
}

}  // namespace sandbox
