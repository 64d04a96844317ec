/*
 * Asks the Docker Engine over HTTP for a container's inspection and takes the log path out of it.
 * NewClient resolves the configuration into an endpoint and builds the APIClient without sending a
 * request, so an unreachable Engine shows up only at the first GetLogPath. That call first settles
 * the API version with a ping, then puts the version into the inspection's path. Both requests go
 * through Get, which rewords transport failures, while an answer with an error status is left to
 * its caller to judge.
 */
#include "tools/container/client.h"

#include <cctype>
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/http/header.h"
#include "base/log/log.h"

namespace tools::container {
namespace {

// "1.43" < "1.47" < "1.100", by numeric parts.
bool VersionLess(std::string_view a, std::string_view b) {
  // "1.43" becomes {1, 43}. Vectors compare element by element, so 1.47 is below 1.100 because 47
  // < 100, and a list that is a prefix of another is the smaller: "1" < "1.0".
  auto parts = [](std::string_view v) {
    std::vector<long> out;
    while (!v.empty()) {
      const size_t dot = v.find('.');
      long n = 0;
      // A part without leading digits leaves n at 0, so "1.x" counts as 1.0.
      std::from_chars(v.data(), v.data() + (dot == std::string_view::npos ? v.size() : dot), n);
      out.push_back(n);
      if (dot == std::string_view::npos) break;
      v.remove_prefix(dot + 1);
    }
    return out;
  };
  return parts(a) < parts(b);
}

// A path segment with everything outside the unreserved set escaped.
std::string PathEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned: a negative char would be undefined for isalnum and a negative
  // index into kHex. "a/b" comes out as "a%2Fb", so a slash in the name cannot start a new
  // segment.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The Engine's error answer as the Docker client words it.
base::Error DaemonError(const base::http::Response& r) {
  std::string message;
  try {
    auto j = nlohmann::json::parse(r.body);
    if (j.is_object() && j.contains("message") && j["message"].is_string()) message = j["message"].get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  // A body that is not JSON, or has no usable message, is quoted as it is; an empty one with
  // status 502 reads "HTTP status 502".
  if (message.empty()) message = base::http::TrimSpace(r.body);
  if (message.empty()) message = "HTTP status " + std::to_string(r.status);
  return base::Error("Error response from daemon: " + message);
}

}  // namespace

APIClient::APIClient(Endpoint endpoint, std::string version, std::chrono::nanoseconds timeout)
    : endpoint_(std::move(endpoint)), version_(std::move(version)) {
  base::http::Options o;
  o.http2 = false;  // the Engine speaks HTTP/1.1
  o.timeout = timeout;
  if (endpoint_.proto == "unix") {
    o.unix_socket = endpoint_.addr;
    // The socket path travels in the options because the URL has no place for it, but the URL
    // still needs a host part.
    base_url_ = "http://api.moby.localhost";
  } else {
    base_url_ = (endpoint_.tls ? "https://" : "http://") + endpoint_.addr;
    o.insecure_skip_verify = endpoint_.skip_tls_verify;
    if (!endpoint_.ca_file.empty()) o.ca_file = endpoint_.ca_file;
    o.cert_file = endpoint_.cert_file;
    o.key_file = endpoint_.key_file;
  }
  // This must come before the default is filled in: afterwards version_ is never empty, and the
  // ping would be skipped for everyone.
  negotiated_ = !version_.empty();
  if (version_.empty()) version_ = kMaxAPIVersion;
  http_ = std::make_unique<base::http::Client>(o);
}

base::Error APIClient::ConnectError(const base::Error& err) const {
  const std::string& text = err.Text();
  // The cause is recognised by its text, so these phrases must match what the HTTP client reports.
  // The original error stays wrapped in each branch.
  if (text.find("connect: permission denied") != std::string::npos) {
    return base::Error::Wrapping(
        "permission denied while trying to connect to the Docker daemon socket at " + endpoint_.host + ": " + text,
        err);
  }
  if (text.find("connect: connection refused") != std::string::npos ||
      text.find("connect: no such file or directory") != std::string::npos) {
    return base::Error::Wrapping(
        "Cannot connect to the Docker daemon at " + endpoint_.host + ". Is the docker daemon running?", err);
  }
  return base::Wrap("error during connect", err);
}

base::Result<base::http::Response> APIClient::Get(const base::Context& ctx, const std::string& path) {
  base::http::Request req;
  req.url = base_url_ + path;
  req.ctx = ctx;
  req.headers.Set("User-Agent", "kestrap");
  // The status (and a daemon's error text) come before a broken body.
  req.partial_body = true;
  auto resp = http_->Do(req);
  if (!resp) return base::Fail(ConnectError(resp.error()));
  return resp;
}

void APIClient::NegotiateAPIVersion(const base::Context& ctx) {
  if (negotiated_) return;
  auto resp = Get(ctx, "/_ping");
  // negotiated_ stays false here, so the next inspection pings again; the current one goes ahead
  // with version_ unchanged.
  if (!resp || resp->status >= 500) return;
  std::string server = resp->headers.Get("Api-Version");
  if (server.empty()) server = "1.24";
  // The version is only ever lowered: a server at 1.43 brings 1.47 down to 1.43, one at 1.51
  // leaves 1.47.
  if (VersionLess(server, version_)) version_ = server;
  negotiated_ = true;
}

base::Result<std::string> APIClient::ContainerInspect(const base::Context& ctx, const std::string& container) {
  NegotiateAPIVersion(ctx);
  auto resp = Get(ctx, "/v" + version_ + "/containers/" + PathEscape(container) + "/json");
  if (!resp) return base::Fail(resp.error());
  if (resp->status < 200 || resp->status >= 300) return base::Fail(DaemonError(*resp));
  if (resp->body_error) return base::Fail(*resp->body_error);
  return std::move(resp->body);
}

base::Result<std::string> Client::GetLogPath(const base::Context& ctx, const std::string& container_name) {
  const std::string name = base::http::TrimSpace(container_name);
  auto inspect = [&]() -> base::Result<std::string> {
    if (name.empty()) return base::Fail("invalid container name or ID: value is empty");
    auto body = raw_->ContainerInspect(ctx, name);
    if (!body) return body;
    try {
      auto j = nlohmann::json::parse(*body);
      if (!j.is_object()) return base::Fail("unexpected container inspection answer: not an object");
      // A missing or null LogPath is a success with an empty string. A value of another type makes
      // get throw, and the handler below turns that into an error.
      if (!j.contains("LogPath") || j["LogPath"].is_null()) return std::string();
      return j["LogPath"].get<std::string>();
    } catch (const nlohmann::json::exception& e) {
      return base::Fail("unexpected container inspection answer: " + std::string(e.what()));
    }
  };
  return inspect();
}

base::Result<Client> NewClient(const base::Context& ctx, base::env::LookupFunc lookup) {
  auto dcli = std::make_shared<DockerCli>(std::move(lookup));
  if (auto ok = dcli->Initialize(); !ok) return base::Fail(base::Wrap("failed to initialize docker cli", ok.error()));
  base::log::Info("get endpoint", {{"DOCKER_HOST", dcli->DockerEndpoint().host}});
  auto raw = std::make_shared<APIClient>(dcli->DockerEndpoint(), dcli->APIVersion());
  // dcli is given away only here, after its endpoint and version have been copied into raw.
  return Client(std::move(dcli), std::move(raw));
}

}  // namespace tools::container
