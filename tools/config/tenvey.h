// The tenant settings of tenvey, read once from the environment at start-up.
#pragma once

#include <string>
#include <vector>

#include "base/core/error.h"
#include "base/env/env.h"
#include "base/env/settings.h"
#include "base/log/log.h"
#include "server/config/secret.h"

namespace tools::config {

using server::config::Secret;

// The application that signs in to the tenant, and where the two services
// are. The endpoints are base URLs without a trailing "/".
struct TENVEY {
  std::string ClientID;
  Secret ClientSecret;
  std::string TenantID;
  std::string login_endpoint;
  std::string graph_endpoint;

  // Five attributes in field order; the secret as "***".
  base::log::Value LogValue() const;
};

// tenvey's environment, one row a variable: TENVEY_CLIENT_ID,
// TENVEY_CLIENT_SECRET and TENVEY_TENANT_ID (all required) and the optional
// TENVEY_LOGIN_ENDPOINT and TENVEY_GRAPH_ENDPOINT (see ParseEndpoint).
const std::vector<base::env::Setting<TENVEY>>& TENVEYSettings();

// Reads TENVEYSettings(); every failure is listed in one "env: ..." error.
base::Result<TENVEY> ReadTENVEY(const base::env::LookupFunc& lookup = base::env::LookupProcess);

// An endpoint as TENVEY keeps it: trailing "/" removed. It must be an
// https URL without user information, query or fragment; plain http is
// accepted only for a loopback host, since the client secret and the token
// travel to these endpoints.
base::Result<std::string> ParseEndpoint(std::string_view text);

}  // namespace tools::config
