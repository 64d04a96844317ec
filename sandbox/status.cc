/*
 * Reports the configured versions and answers a ping with the caller's address as seen on the
 * connection and as told by proxy headers. Both routes read the request and the configuration and
 * change no state.
 */
#include "sandbox/status.h"

#include "base/gotext/gotime.h"

namespace sandbox {
namespace {

std::string HostPort(const std::string& ip, int port) {
  // A colon marks IPv6, whose address needs brackets to set it apart from the port: "::1" and 8080
  // give "[::1]:8080".
  bool v6 = ip.find(':') != std::string::npos;
  return (v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port);
}

// The client's address as a proxy in front of the server would report it.
std::string RealIP(const HttpRequest& req) {
  if (std::string v = req.Header("X-Real-Ip"); !v.empty()) return v;
  if (std::string v = req.Header("X-Forwarded-For"); !v.empty()) {
    // The first entry of the list is taken: "a, b" gives "a". Without a comma, find returns npos
    // and the whole value is kept.
    std::string first = v.substr(0, v.find(','));
    while (!first.empty() && first.back() == ' ') first.pop_back();
    return first;
  }
  return req.remote_ip;
}

}  // namespace

void RegisterStatus(Router& router, State& state) {
  router.Add("GET", "/status/version", [&state](const HttpRequest&, const PathParams&) {
    const VersionInfo& v = state.config.versions;
    // ordered_json sends members in insertion order; plain json would sort them by name.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["morvaVersion"] = v.morva;
    j["serverVersion"] = v.server;
    j["idFederationClientVersion"] = v.id_federation_client;
    j["mongoDBVersion"] = v.mongodb;
    j["rabbitMQVersion"] = v.rabbitmq;
    return HttpReply::Json(200, j);
  });
  router.Add("GET", "/p/ping", [](const HttpRequest& req, const PathParams&) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["message"] = "pong";
    j["remoteAddr"] = HostPort(req.remote_ip, req.remote_port);
    j["realIP"] = RealIP(req);
    j["updatedAt"] = base::FormatRFC3339Nano(base::Time::FromSystem(std::chrono::system_clock::now()));
    return HttpReply::Json(200, j);
  });
}

}  // namespace sandbox
