// API operations of the server's state: database counts, environment
// status, login sessions and restart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"
#include "client/api/list_fwd.h"

namespace server::api::value {
struct ServerStatus;
}  // namespace server::api::value

namespace client::api {

// Counts of all collections; the sort is fixed to "dummy" ascending.
base::Result<std::map<std::string, int64_t>> GetServerDBCollectionsCount(const base::Context& ctx, Client& c,
                                                                         int64_t skip, int64_t limit,
                                                                         const server::core::query::Query& query);
base::Result<std::map<std::string, int64_t>> GetServerDBCollectionCount(const base::Context& ctx, Client& c,
                                                                        const std::string& name,
                                                                        const std::vector<std::string>& fields,
                                                                        const std::string& index,
                                                                        const server::core::query::Query& query);
base::Result<server::api::value::ServerStatus> GetServerEnvStatus(const base::Context& ctx, Client& c);
// "status" is GetServerEnvStatus; "ldap" is "not implemented"; any other
// name is "unsupported name: <name>".
base::Result<server::api::value::ServerStatus> GetServerEnv(const base::Context& ctx, Client& c,
                                                            const std::string& name);
base::Result<void> DeleteServerLoginSessions(const base::Context& ctx, Client& c);
base::Result<void> RestartAPIServer(const base::Context& ctx, Client& c);

}  // namespace client::api
