// The Docker Engine API client of kestrap: configured as the Docker
// command-line client is (dockercli.h), over the Unix socket or TCP with
// TLS, with the API version negotiated through /_ping unless
// DOCKER_API_VERSION fixes it.
#pragma once

#include <memory>
#include <string>

#include "base/core/chrono.h"
#include "base/core/context.h"
#include "base/core/error.h"
#include "base/http/client.h"
#include "tools/container/dockercli.h"

namespace tools::container {

// The newest Engine API version this client speaks.
inline constexpr char kMaxAPIVersion[] = "1.47";

// The limit on each request to the Engine, answer included: an Engine that
// never answers fails the run instead of hanging it.
inline constexpr std::chrono::seconds kRequestTimeout{60};

// The Engine API over one endpoint.
class APIClient {
 public:
  APIClient(Endpoint endpoint, std::string version, std::chrono::nanoseconds timeout = kRequestTimeout);

  // GET /_ping: "OK" and the server's API-Version header; the version used
  // afterwards becomes the lower of it and kMaxAPIVersion (1.24 when the
  // header is absent). A failed ping leaves the version as it was.
  void NegotiateAPIVersion(const base::Context& ctx);
  const std::string& ClientVersion() const { return version_; }

  // GET /containers/{name}/json: the answer's JSON text, or the Engine's
  // error ("Error response from daemon: No such container: x"), or
  // "Cannot connect to the Docker daemon at <host>. Is the docker daemon
  // running?" when nothing answers.
  base::Result<std::string> ContainerInspect(const base::Context& ctx, const std::string& container);

 private:
  base::Result<base::http::Response> Get(const base::Context& ctx, const std::string& path);
  base::Error ConnectError(const base::Error& err) const;

  Endpoint endpoint_;
  std::string base_url_;
  std::string version_;
  bool negotiated_ = false;
  std::unique_ptr<base::http::Client> http_;
};

class Client {
 public:
  Client(std::shared_ptr<DockerCli> dcli, std::shared_ptr<APIClient> raw)
      : dcli_(std::move(dcli)), raw_(std::move(raw)) {}

  // The LogPath of the container's inspection. The name is trimmed of white
  // space; an empty one fails without a request with "invalid container
  // name or ID: value is empty".
  base::Result<std::string> GetLogPath(const base::Context& ctx, const std::string& container_name);

  const DockerCli& dcli() const { return *dcli_; }
  APIClient& raw() { return *raw_; }

 private:
  std::shared_ptr<DockerCli> dcli_;
  std::shared_ptr<APIClient> raw_;
};

// Reads the Docker client configuration from the process environment and
// files, logs INFO "get endpoint" with DOCKER_HOST, and makes the client.
// Fails with "failed to initialize docker cli: <reason>".
base::Result<Client> NewClient(const base::Context& ctx, base::env::LookupFunc lookup = base::env::LookupProcess);

}  // namespace tools::container
