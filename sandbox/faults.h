// Fault scripts: canned answers that tests queue for matching requests, taken
// in order before the normal handling.
//
// A script is a JSON list of rules (or {"rules": [...]}):
//   {"method": "GET", "path": "/p/ping", "answers": [
//      {"status": 503, "headers": {"Retry-After": "1"}, "body": {...}, "times": 2},
//      {"drop": true}, {"delay_ms": 1500}]}
// "method" empty or "*" matches any method; a "path" ending in "*" matches
// by prefix. "times" (default 1) is how many requests an answer serves; 0
// keeps it for every later request. A string "body" is sent as is, any other
// JSON value as JSON. An answer without "status" and "drop" only delays the
// request, which is then handled normally.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/core/error.h"
#include "sandbox/http_message.h"

namespace sandbox {

struct FaultAnswer {
  int status = 0;  // 0: no answer of its own
  std::optional<nlohmann::ordered_json> body;
  std::map<std::string, std::string> headers;
  int delay_ms = 0;
  bool drop = false;
  int times = 1;

  // The answer to send; meaningful when status != 0 or drop.
  HttpReply Reply() const;
};

class FaultScript {
 public:
  // Replaces the script; on error the old script stays.
  base::Result<> Load(const nlohmann::ordered_json& script);
  void Clear();
  // The answer for this request, consuming one use of it.
  std::optional<FaultAnswer> Take(const std::string& method, const std::string& path);
  // What is left of the script, in the form it was loaded.
  nlohmann::ordered_json Remaining() const;

 private:
  struct Rule {
    std::string method;
    std::string path;
    std::deque<FaultAnswer> answers;
  };
  mutable std::mutex mu_;
  std::vector<Rule> rules_;
};

}  // namespace sandbox
