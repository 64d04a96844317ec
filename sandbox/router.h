// Method and path dispatch for the sandbox's REST paths. Patterns are
// absolute paths whose "{name}" segments match any one segment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/http_message.h"

namespace sandbox {

using PathParams = std::map<std::string, std::string>;
using Route = std::function<HttpReply(const HttpRequest&, const PathParams&)>;

class Router {
 public:
  void Add(std::string method, std::string pattern, Route route);
  // The route's answer; 404 when no pattern matches the path, 405 when one
  // does but not for this method.
  HttpReply Dispatch(const HttpRequest& req) const;
  // True when some pattern matches the path, whatever the method.
  bool Knows(const std::string& path) const;

 private:
  struct Entry {
    std::string method;
    std::vector<std::string> segments;
    Route route;
  };
  static std::optional<PathParams> Match(const Entry& e, const std::vector<std::string>& path);
  std::vector<Entry> entries_;
};

}  // namespace sandbox
