// Every request the sandbox received, in order, for tests to inspect: what a
// client sent is the thing most of its tests assert on.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox/http_message.h"

namespace sandbox {

// A credential header value as the log keeps it: its scheme, then "***#"
// and the first eight hex digits of the SHA-256 of the rest, so that tests
// can tell two values apart without the log holding either
// ("Bearer abc" -> "Bearer ***#ba7816bf"). Empty stays empty.
std::string MaskCredential(std::string_view value);

class RequestLog {
 public:
  // Keeps {"method","path","query","headers","body","bodySize",
  // "bodyTruncated","chunked","multipart":[{"name","filename","contentType",
  // "size"}],"remoteAddr"}. Bodies are kept up to kLogBodyLimit; multipart
  // parts only by their sizes. No credential is kept, whatever the path:
  // Authorization, Proxy-Authorization and Cookie values as MaskCredential
  // gives them; JSON members and query parameters whose names mention a
  // password, secret or token as "***"; a body that is not JSON and
  // mentions one as "***" whole.
  void Record(const HttpRequest& req);
  nlohmann::ordered_json All() const;
  void Clear();

  static constexpr size_t kLogBodyLimit = 1 << 20;

 private:
  mutable std::mutex mu_;
  std::vector<nlohmann::ordered_json> entries_;
};

}  // namespace sandbox
