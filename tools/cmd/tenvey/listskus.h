// `tenvey listskus`: signs in to the tenant as an application (OAuth 2.0
// client credentials) and prints the tenant's subscribed SKUs with the
// service plans that apply to users, as Microsoft Graph lists them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/chrono.h"
#include "base/core/error.h"
#include "base/http/client.h"
#include "base/json/json.h"
#include "base/program/program.h"
#include "server/config/secret.h"
#include "tools/config/tenvey.h"

namespace tools::cmd::tenvey {

// The answer of the token endpoint.
struct TENVEYAccessToken {
  std::string TokenType;
  int64_t ExpiresIn = 0;
  int64_t ExtExpiresIn = 0;
  server::config::Secret AccessToken;

  static const base::json::Fields<TENVEYAccessToken>& JsonFields();
};

struct TENVEYServicePlan {
  std::string ServicePlanName;
  std::string ServicePlanId;
  std::string AppliesTo;

  static const base::json::Fields<TENVEYServicePlan>& JsonFields();
};

struct TENVEYSubscribedSku {
  std::string SkuID;
  std::string SkuPartNumber;
  std::vector<TENVEYServicePlan> ServicePlans;

  static const base::json::Fields<TENVEYSubscribedSku>& JsonFields();
};

// The answer of Graph's subscribedSkus (its first page).
struct TENVEYSubscribedSkus {
  std::vector<TENVEYSubscribedSku> Value;

  static const base::json::Fields<TENVEYSubscribedSkus>& JsonFields();
};

// What main hands to the command. Filled by the preparation hook before any
// command runs; the command is built (for help and listings) before that.
struct Env {
  config::TENVEY tenvey;
  std::unique_ptr<base::http::Client> client;
};

// Every request of tenvey, connection and reading the answer included, ends
// after this long.
inline constexpr std::chrono::seconds kRequestTimeout{15};

// The HTTP client of tenvey: kRequestTimeout per request, proxies from the
// standard variables.
std::unique_ptr<base::http::Client> NewHttpClient();

// A status and the whole body of an answer.
struct Answer {
  int status = 0;
  std::string body;
};

// Performs the request and reads the whole answer.
base::Result<Answer> send(const base::http::Client& client, const base::http::Request& request);

// The client-credentials grant at the tenant's token endpoint, for the
// Graph default scope.
base::Result<TENVEYAccessToken> getAccessToken(const base::http::Client& client, const config::TENVEY& cfg);

// The tenant's subscribed SKUs (one page) from the Graph endpoint.
base::Result<std::vector<TENVEYSubscribedSku>> getSubscribedSkus(const base::http::Client& client,
                                                                 const std::string& graph_endpoint,
                                                                 const TENVEYAccessToken& token);

// The listing as listskus prints it.
std::string FormatSkus(const std::vector<TENVEYSubscribedSku>& skus);

base::program::Command ListSkusCommand(const Env& env);

}  // namespace tools::cmd::tenvey
