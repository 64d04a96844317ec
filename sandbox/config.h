// The sandbox's settings, from its command line and, for credentials, from
// the environment (so that passwords need not show in the process list).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/core/error.h"
#include "sandbox/http_server.h"

namespace sandbox {

struct Credential {
  std::string user;
  std::string password;
};

enum class AuthMode { kNone, kRequired };

struct VersionInfo {
  std::string morva = "sandbox";
  std::string server = "sandbox";
  std::string id_federation_client = "sandbox";
  std::string mongodb = "sandbox";
  std::string rabbitmq = "sandbox";
};

struct Config {
  ServerOptions server;
  AuthMode auth = AuthMode::kRequired;
  std::vector<Credential> accounts;
  std::vector<Credential> ldap_users;
  std::vector<Credential> basic_users;
  std::chrono::nanoseconds access_ttl = std::chrono::minutes(15);
  std::chrono::nanoseconds refresh_ttl = std::chrono::hours(24);
  VersionInfo versions;
  // Users in the directory at start-up (and after a reset).
  int seed_users = 0;
  // Entry lists answer every match whatever the request's limit (which the
  // server reads as 10 when 0, and caps at 500).
  bool unlimited_lists = false;
};

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// Reads the options (args without the program name), Go flag syntax
// (-name value, -name=value, one or two dashes). The credentials of
// SANDBOX_ACCOUNTS, SANDBOX_LDAP_USERS and SANDBOX_BASIC_USERS (one
// "user:password" a line) come before those of the command line. TLS files
// are read here. The flag parser's messages and the usage go to `out`; -h
// fails with base::flag::ErrHelp, a bad command line with
// base::flag::ErrParse (both already explained on `out`).
base::Result<Config> ParseConfig(const std::vector<std::string>& args, const EnvLookup& env, std::ostream& out);

}  // namespace sandbox
