// Every request the sandbox received, in order, for tests to inspect: what a
// client sent is the thing most of its tests assert on.
#pragma once

#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox/http_message.h"

namespace sandbox {

class RequestLog {
 public:
  // Keeps {"method","path","query","headers","body","bodySize",
  // "bodyTruncated","chunked","multipart":[{"name","filename","contentType",
  // "size"}],"remoteAddr"}. Bodies are kept up to kLogBodyLimit; multipart
  // parts only by their sizes.
  void Record(const HttpRequest& req);
  nlohmann::ordered_json All() const;
  void Clear();

  static constexpr size_t kLogBodyLimit = 1 << 20;

 private:
  mutable std::mutex mu_;
  std::vector<nlohmann::ordered_json> entries_;
};

}  // namespace sandbox
