// The settings of morva-cli, read once from the environment at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/error.h"
#include "base/env/env.h"
#include "base/gotext/duration.h"
#include "base/log/log.h"
#include "server/config/secret.h"

namespace client::config {

using server::config::Secret;

// Where the server is, which credentials to use, how requests are retried
// and whether logs are JSON lines. Copied by value into the REST client and
// each authentication provider.
struct Client {
  std::string Scheme;
  std::string Host;
  int32_t Port = 0;
  bool SecureSkip = false;
  std::string BasicAuthUser;
  Secret BasicAuthPasswd;
  std::string AccountAuthUser;
  Secret AccountAuthPasswd;
  std::string LDAPAuthUser;
  Secret LDAPAuthPasswd;
  base::Duration RetryWaitMin{};
  base::Duration RetryWaitMax{};
  int32_t RetryMax = 0;
  bool UseJsonFormat = false;

  // Fourteen attributes in field order; passwords as "***".
  base::log::Value LogValue() const;
};

// Reads the settings from the environment (the process environment unless
// another lookup is given). All variables are read;
// the error lists every one that failed ("env: ...").
base::Result<Client> Read(const base::env::LookupFunc& lookup = base::env::LookupProcess);

}  // namespace client::config
