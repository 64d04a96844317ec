// A stand-in Docker Engine for tests: answers /_ping and container
// inspection as the Engine API does (versioned and unversioned paths, the
// headers /_ping returns, the Engine's error bodies), on a Unix socket or
// on a TCP port of 127.0.0.1 with TLS. It records every request line.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tools::container::testing {

struct StandinContainer {
  std::string id;
  std::string log_path;
};

class EngineStandin {
 public:
  // The API version the stand-in announces; newer requested versions get
  // the Engine's "client version ... is too new" answer.
  explicit EngineStandin(std::string api_version = "1.43");
  ~EngineStandin();
  EngineStandin(const EngineStandin&) = delete;
  EngineStandin& operator=(const EngineStandin&) = delete;

  // Containers known by name (without the leading '/').
  void AddContainer(const std::string& name, StandinContainer c);

  // Serves on a Unix socket at path until Stop.
  void ListenUnix(const std::string& path);
  // Serves HTTPS on 127.0.0.1 with the server's PEM files; when client_ca
  // is given, clients must present a certificate signed by it. Returns the
  // port.
  int ListenTLS(const std::string& cert, const std::string& key, const std::string& client_ca);
  void Stop();

  // "GET /v1.43/containers/x/json", in arrival order.
  std::vector<std::string> Requests() const;

  struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  // The Engine's answer to one request (the target may hold a query).
  Answer Respond(const std::string& method, const std::string& target);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A Unix socket at path whose connections are queued and never answered:
// an Engine that hangs. Returns the listening fd (close it to stop), or -1.
int ListenSilently(const std::string& path);

// Makes a certificate authority, a server certificate for 127.0.0.1 and
// localhost and a client certificate in dir with the `openssl` command:
// ca.pem, server-cert.pem, server-key.pem, cert.pem, key.pem. True on success.
bool MakeTestCertificates(const std::string& dir);

}  // namespace tools::container::testing
