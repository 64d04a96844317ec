/*
 * Matches a request path segment by segment against the registered patterns and runs the route of
 * the best match. Patterns are split once in Add and request paths at lookup, both by the same
 * function, so they compare like for like. The table has no lock: finish adding routes before
 * other threads dispatch.
 */
#include "sandbox/router.h"

#include <sstream>

namespace sandbox {
namespace {

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(path);
  std::string seg;
  while (std::getline(in, seg, '/')) {
    // Dropping empty segments makes "/p//users/" and "/p/users" equal.
    if (!seg.empty()) out.push_back(seg);
  }
  return out;
}

}  // namespace

void Router::Add(std::string method, std::string pattern, Route route) {
  entries_.push_back(Entry{std::move(method), Split(pattern), std::move(route)});
}

std::optional<PathParams> Router::Match(const Entry& e, const std::vector<std::string>& path) {
  if (e.segments.size() != path.size()) return std::nullopt;
  PathParams params;
  for (size_t i = 0; i < path.size(); ++i) {
    const std::string& s = e.segments[i];
    if (s.size() > 2 && s.front() == '{' && s.back() == '}') {
      params[s.substr(1, s.size() - 2)] = path[i];
    } else if (s != path[i]) {
      return std::nullopt;
    }
  }
  return params;
}

HttpReply Router::Dispatch(const HttpRequest& req) const {
  std::vector<std::string> path = Split(req.path);
  bool path_known = false;
  // A literal segment beats a "{name}" one: /p/schedule/refresh is not an id.
  const Entry* best = nullptr;
  PathParams best_params;
  for (const Entry& e : entries_) {
    auto params = Match(e, path);
    if (!params) continue;
    path_known = true;
    if (e.method != req.method) continue;
    // Both candidates have the same number of segments, so fewer captured parameters means more
    // literal ones. The strict comparison keeps the earlier entry on a tie.
    if (best == nullptr || params->size() < best_params.size()) {
      best = &e;
      best_params = *std::move(params);
    }
  }
  if (best != nullptr) return best->route(req, best_params);
  return path_known ? HttpReply::Message(405, "Method Not Allowed") : HttpReply::Message(404, "Not Found");
}

bool Router::Knows(const std::string& path) const {
  std::vector<std::string> split = Split(path);
  for (const Entry& e : entries_) {
    if (Match(e, split)) return true;
  }
  return false;
}

}  // namespace sandbox
