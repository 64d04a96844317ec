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
// JSON value as JSON. "cut_after_bytes": n sends only the first n bytes of
// the answer's body (the full length announced), then closes the
// connection. An answer without "status" and "drop" only delays the request
// or cuts its answer, which is otherwise handled normally.
#pragma once

#include <condition_variable>
#include <cstdint>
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
  std::optional<uint64_t> cut_after;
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

// A server that stops reading a request body part-way, until told to go on:
// lets a test change what a client is uploading while the upload is under
// way. Armed for one request; the first to the path whose body reached
// `after_bytes` is held.
class BodyHold {
 public:
  void Arm(std::string path, uint64_t after_bytes);
  // Called as a body arrives (on the connection's thread): blocks while the
  // hold catches this request.
  void OnBody(const std::string& path, uint64_t received);
  // {"armed": bool, "held": bool, "bodySize": bytes received when held}.
  nlohmann::ordered_json Status() const;
  // Lets a held request go on and disarms the hold.
  void Release();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> path_;  // armed for this path
  uint64_t after_ = 0;
  bool held_ = false;
  uint64_t held_at_ = 0;
  uint64_t releases_ = 0;  // counts Release calls, so a held request sees its own
};

}  // namespace sandbox
