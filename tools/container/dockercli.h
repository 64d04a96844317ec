// The Docker command-line client's configuration, read as that client
// reads it: DOCKER_HOST, else DOCKER_CONTEXT, else the currentContext of
// the client configuration ($DOCKER_CONFIG or ~/.docker, config.json)
// resolved through the context store, else the default Unix socket. TLS
// from DOCKER_TLS_VERIFY/DOCKER_TLS/DOCKER_CERT_PATH for the default
// context, from the context's TLS material for a named one.
#pragma once

#include <string>

#include "base/core/error.h"
#include "base/env/env.h"

namespace tools::container {

inline constexpr char kDefaultHost[] = "unix:///var/run/docker.sock";
inline constexpr char kDefaultContext[] = "default";

// Where and how to reach the Engine.
struct Endpoint {
  std::string host;  // as configured: "unix:///var/run/docker.sock", "tcp://10.0.0.5:2376"
  // Parsed from host: "unix" or "tcp", the socket path or host:port.
  std::string proto;
  std::string addr;
  bool tls = false;
  bool skip_tls_verify = false;
  // PEM files; empty when absent (the system's authorities, no client certificate).
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};

// The initialised command-line client: its configuration directory, the
// context in use, the endpoint, and the API version fixed by
// DOCKER_API_VERSION (empty: negotiate).
class DockerCli {
 public:
  explicit DockerCli(base::env::LookupFunc lookup = base::env::LookupProcess) : lookup_(std::move(lookup)) {}

  // Reads the environment, the client configuration and the context store.
  // Errors: "loading config file <path>: ...", "context \"x\": context not
  // found: ...", "unable to parse docker host `x`" and the like.
  base::Result<void> Initialize();

  const std::string& ConfigDir() const { return config_dir_; }
  const std::string& CurrentContext() const { return context_; }
  const Endpoint& DockerEndpoint() const { return endpoint_; }
  const std::string& APIVersion() const { return api_version_; }

 private:
  std::string Env(const std::string& name) const;
  base::Result<std::string> ResolveContextName();
  base::Result<void> LoadNamedContext(const std::string& name);
  void DefaultTLS();

  base::env::LookupFunc lookup_;
  std::string config_dir_;
  std::string current_context_in_config_;
  std::string context_;
  Endpoint endpoint_;
  std::string api_version_;
};

// Splits a Docker host URL into protocol and address, adding the default
// TCP port (2376 with TLS, 2375 without). Fails with "unable to parse
// docker host `x`" or "unsupported docker host scheme \"ssh\"".
base::Result<Endpoint> ParseDockerHost(const std::string& host, bool tls);

// The context store's directory name for a context: hex SHA-256 of the name.
std::string ContextDirName(const std::string& name);

}  // namespace tools::container
