// The request and answer records that pass between the HTTP front end and the
// sandbox's handlers, independent of the HTTP library underneath.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sandbox {

// One part of a multipart/form-data body. Large file parts are counted, not
// kept: `content` holds at most the first kPartKeepLimit bytes.
struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
  std::uint64_t size = 0;
};

struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;  // without the '?', empty when absent
  // Header names in canonical form ("Content-Type"); repeated headers are
  // joined with ", ".
  std::map<std::string, std::string> headers;
  std::string body;             // empty for multipart bodies; at most kBodyKeepLimit
  std::uint64_t body_size = 0;  // bytes received, whatever was kept
  bool body_truncated = false;
  bool chunked = false;
  bool multipart = false;
  std::vector<FormPart> parts;
  std::string remote_ip;
  int remote_port = 0;

  // The header's value, or "" (name in any case).
  std::string Header(const std::string& name) const;
};

struct HttpReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Close the connection without answering.
  bool drop = false;
  // Send the status, the headers (the full Content-Length among them) and
  // only this many bytes of the body, then close the connection: an answer
  // cut off mid-way.
  std::optional<std::uint64_t> cut_after;
  // Runs once the whole answer went out, never for one that was cut off,
  // dropped or ended by a failed connection.
  std::function<void()> on_sent;

  static HttpReply Json(int status, const nlohmann::ordered_json& body);
  // The error answer the server gives: {"message": text}.
  static HttpReply Message(int status, const std::string& text);
};

inline constexpr std::uint64_t kBodyKeepLimit = 64ull << 20;
inline constexpr std::uint64_t kPartKeepLimit = 16ull << 20;

// The body as JSON; nullopt when it is not JSON.
std::optional<nlohmann::ordered_json> ParseJsonBody(const HttpRequest& req);

// "content-type" -> "Content-Type", the way Go's servers present names.
std::string CanonicalHeaderName(std::string_view name);

}  // namespace sandbox
