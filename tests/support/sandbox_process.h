// A morva-sandbox process for one test: started on a free loopback port,
// driven through its /_sandbox/ control paths, stopped at the end.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"

namespace tests::support {

// Every member has an initialiser, so a designated initialiser may name
// only the members it sets.
struct SandboxOptions {
  // Extra command-line options, e.g. {"--account", "admin:secret"}.
  std::vector<std::string> args{};
  // Environment of the sandbox (SANDBOX_ACCOUNTS and the like).
  Env env{};
  // Serve HTTPS with these PEM files.
  std::string tls_cert_file{};
  std::string tls_key_file{};
};

// An answer of the sandbox; status 0 when none came (a dropped connection).
struct HttpAnswer {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers;
};

class SandboxProcess {
 public:
  // Starts the sandbox and waits for its "listening on" line; a failure to
  // start fails the test and leaves ok() false.
  explicit SandboxProcess(SandboxOptions options = {});
  ~SandboxProcess();

  bool Ok() const { return port_ != 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS).
  std::string Url() const;
  // API_SCHEME, API_HOST, API_PORT (and API_SECURE_SKIP with TLS) for a
  // client of this sandbox.
  Env ClientEnv() const;

  // One request to the sandbox with a JSON body (any method), e.g. to reach
  // the REST paths directly.
  HttpAnswer Call(const std::string& method, const std::string& path, const std::string& body = "",
                  const Env& headers = {});

  // Control helpers; a failed control call fails the test.
  void SetFaults(const nlohmann::json& script);
  void ClearFaults();
  nlohmann::json Faults();
  nlohmann::json Requests();
  void ClearRequests();
  nlohmann::json Histories();
  void Reset();
  // Expires every access token now; with `refresh_too` the refresh tokens.
  void Expire(bool refresh_too = false);

  // The sandbox's own log so far (one line a request).
  std::string Log();
  // SIGTERM and wait; what the sandbox did.
  RunResult Stop();

 private:
  nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "");

  std::unique_ptr<RunningProcess> process_;
  bool tls_ = false;
  int port_ = 0;
};

}  // namespace tests::support
