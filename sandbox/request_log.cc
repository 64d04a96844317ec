/*
 * Turns requests into JSON entries with credentials masked and keeps them in the order they were
 * recorded. Record builds the whole entry first, with headers masked by MaskCredential, the query
 * by LoggedQuery and the body by LoggedBody, and takes the mutex only to append it. All copies the
 * entries under the same mutex, so its result is unaffected by later calls. Entries stay until
 * Clear.
 */
#include "sandbox/request_log.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sandbox {

namespace {

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// A member or parameter whose name says it holds a credential.
bool IsSecretName(std::string_view name) {
  for (std::string_view w : {"password", "passwd", "secret", "token"}) {
    // A match anywhere in the name is enough: "accessToken" and "TOKEN_ID" both count.
    if (ContainsNoCase(name, w)) return true;
  }
  return false;
}

bool IsCredentialHeader(std::string_view name) {
  for (std::string_view h : {"authorization", "proxy-authorization", "cookie"}) {
    // Equal length plus containment means the names are equal apart from case.
    if (name.size() == h.size() && ContainsNoCase(name, h)) return true;
  }
  return false;
}

// Masks every string or number held under a secret name, at any depth.
// Returns whether anything was masked.
bool MaskMembers(nlohmann::ordered_json& j) {
  bool masked = false;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      // An object or array under a secret name is not replaced but searched in turn; booleans and
      // null stay as they are.
      if (IsSecretName(it.key()) && (it->is_string() || it->is_number())) {
        *it = "***";
        masked = true;
      } else {
        // The recursive call stands first because `||` would skip it once something was masked.
        masked = MaskMembers(*it) || masked;
      }
    }
  } else if (j.is_array()) {
    for (auto& e : j) masked = MaskMembers(e) || masked;
  }
  return masked;
}

// The body as logged: JSON members that carry credentials show as "***"; a
// body that is not JSON and names a credential is not shown at all.
std::string LoggedBody(const HttpRequest& req) {
  // A JSON object cut at the limit no longer parses, so it is treated as text and hidden whole if
  // it mentions a secret word.
  std::string body = req.body.substr(0, RequestLog::kLogBodyLimit);
  auto j = nlohmann::ordered_json::parse(body, nullptr, false);
  if (j.is_discarded()) return IsSecretName(body) ? "***" : body;
  // With nothing masked the client's exact text is kept, spacing included; a masked body is
  // written out anew.
  if (!MaskMembers(j)) return body;
  return j.dump();
}

std::string LoggedQuery(const std::string& query) {
  std::string out;
  size_t start = 0;
  // `<=` lets the empty piece after a trailing '&' through, so "a=1&" keeps its last character.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string_view pair(query.data() + start, end - start);
    size_t eq = pair.find('=');
    // The test on start covers an empty first piece: "&a=1" keeps its leading '&'.
    if (!out.empty() || start > 0) out += '&';
    if (eq != std::string_view::npos && IsSecretName(pair.substr(0, eq))) {
      // "token=abc&x=1" becomes "token=***&x=1".
      out += std::string(pair.substr(0, eq + 1)) + "***";
    } else {
      out += pair;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string MaskCredential(std::string_view value) {
  if (value.empty()) return "";
  size_t sp = value.find(' ');
  // The scheme keeps its space. A value without a space has no scheme and is hashed whole.
  std::string_view scheme = sp == std::string_view::npos ? std::string_view() : value.substr(0, sp + 1);
  std::string_view secret = value.substr(scheme.size());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out = std::string(scheme) + "***#";
  for (int i = 0; i < 4; ++i) {
    // High half first, then low: a byte 0xba gives "ba", and four bytes give the eight digits.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

void RequestLog::Record(const HttpRequest& req) {
  nlohmann::ordered_json headers = req.headers;
  if (headers.is_object()) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (IsCredentialHeader(it.key()) && it->is_string()) *it = MaskCredential(it->get<std::string>());
    }
  }
  nlohmann::ordered_json e = {
      {"method", req.method},
      {"path", req.path},
      {"query", req.query.empty() ? req.query : LoggedQuery(req.query)},
      {"headers", std::move(headers)},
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
