/*
 * Runs morva-sandbox as a child process, learns its port from the first line it prints and talks
 * to it over HTTP or HTTPS. The constructor must have read that port before a URL, a client
 * environment or a call is of use. The control helpers go through Control, which builds on Call
 * and turns a status other than 200 into a test failure. Stop ends the process and hands back its
 * result; the destructor does the same when the test has not.
 */
#include "tests/support/sandbox_process.h"

#include <csignal>
#include <regex>

#include <gtest/gtest.h>

// The system's cpp-httplib library is built with these; the header must agree.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

namespace tests::support {

SandboxProcess::SandboxProcess(SandboxOptions options) {
  std::vector<std::string> args = {"--port", "0", "--host", "127.0.0.1"};
  if (!options.tls_cert_file.empty()) {
    tls_ = true;
    args.insert(args.end(), {"--tls-cert", options.tls_cert_file, "--tls-key", options.tls_key_file});
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  process_ = RunningProcess::Start("morva-sandbox", args, options.env, "", std::chrono::hours(1));
  if (!process_) return;
  // Waiting for a whole line matters: a port cut off halfway would otherwise be read as a shorter
  // number. On failure port_ stays 0, so Ok() is false.
  if (!process_->WaitForOutput("\n", std::chrono::seconds(20))) {
    ADD_FAILURE() << "morva-sandbox did not start:\n" << process_->ErrorsSoFar();
    return;
  }
  std::smatch m;
  std::string out = process_->OutputSoFar();
  static const std::regex kListening(R"(^listening on [^\n]*:(\d+)\n)");
  if (!std::regex_search(out, m, kListening)) {
    ADD_FAILURE() << "unexpected first line from morva-sandbox: " << out;
    return;
  }
  port_ = std::stoi(m[1]);
}

SandboxProcess::~SandboxProcess() {
  if (process_) Stop();
}

std::string SandboxProcess::Url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

Env SandboxProcess::ClientEnv() const {
  Env env = {{"API_SCHEME", tls_ ? "https" : "http"}, {"API_HOST", "127.0.0.1"}, {"API_PORT", std::to_string(port_)}};
  if (tls_) env["API_SECURE_SKIP"] = "true";
  return env;
}

HttpAnswer SandboxProcess::Call(const std::string& method, const std::string& path, const std::string& body,
                                const Env& headers) {
  httplib::Client client(Url());
  // Lets a self-signed test certificate pass; over plain HTTP it has no effect.
  client.enable_server_certificate_verification(false);
  client.set_read_timeout(30, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  for (const auto& [k, v] : headers) req.headers.emplace(k, v);
  if (!body.empty()) {
    req.body = body;
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/json");
  }
  httplib::Result res = client.send(req);
  HttpAnswer answer;
  // No response at all leaves status 0, which no HTTP answer carries.
  if (!res) return answer;
  answer.status = res->status;
  answer.body = res->body;
  // A repeated header keeps only its last value, as the map has one slot a name.
  for (const auto& [k, v] : res->headers) answer.headers[k] = v;
  return answer;
}

nlohmann::json SandboxProcess::Control(const std::string& method, const std::string& path, const std::string& body) {
  HttpAnswer res = Call(method, path, body);
  if (res.status != 200) {
    ADD_FAILURE() << method << " " << path << ": status " << res.status << " " << res.body;
    return nullptr;
  }
  // With exceptions off, bad JSON yields a discarded value, which is returned after the failure is
  // recorded.
  auto j = nlohmann::json::parse(res.body, nullptr, false);
  if (j.is_discarded()) ADD_FAILURE() << method << " " << path << ": not JSON: " << res.body;
  return j;
}

void SandboxProcess::SetFaults(const nlohmann::json& script) { Control("POST", "/_sandbox/faults", script.dump()); }
void SandboxProcess::ClearFaults() { Control("DELETE", "/_sandbox/faults"); }
nlohmann::json SandboxProcess::Faults() { return Control("GET", "/_sandbox/faults"); }
nlohmann::json SandboxProcess::Requests() { return Control("GET", "/_sandbox/requests"); }
void SandboxProcess::ClearRequests() { Control("DELETE", "/_sandbox/requests"); }
nlohmann::json SandboxProcess::Histories() { return Control("GET", "/_sandbox/histories"); }
void SandboxProcess::Reset() { Control("POST", "/_sandbox/reset"); }

void SandboxProcess::Expire(bool refresh_too) {
  Control("POST", "/_sandbox/expire", nlohmann::json{{"refresh", refresh_too}}.dump());
}

std::string SandboxProcess::Log() { return process_ ? process_->ErrorsSoFar() : ""; }

RunResult SandboxProcess::Stop() {
  if (!process_) return {};
  process_->Signal(SIGTERM);
  RunResult r = process_->Wait();
  // Makes a second Stop return an empty result and the destructor do nothing.
  process_.reset();
  return r;
}

}  // namespace tests::support
