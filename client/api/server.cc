/*
 * Issues the requests for database counts, environment status, ping, login sessions and restart.
 * Call and CallWithBody are given the bare path, while Send is given a URL already made by GetURL
 * or GetURLWithID, and a new operation has to keep to that pairing. Results with content are
 * decoded into their type; the session and restart calls report only success or the error.
 */
#include "client/api/server.h"

#include "client/api/list.h"
#include "client/api/ping.h"
#include "server/api/handler/collection.h"
#include "server/api/handler/pong.h"
#include "server/api/value/status.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"

namespace client::api {

using server::api::value::ServerStatus;

using Counts = std::map<std::string, int64_t>;

base::Result<Counts> GetServerDBCollectionsCount(const base::Context& ctx, Client& c, int64_t skip, int64_t limit,
                                                 const server::core::query::Query& query) {
  // The list request needs a sort option, and this function takes none from its caller, so a
  // constant fills the place.
  return c.CallWithBody<Counts>(ctx, "GET", "/p/server/db/collections/count",
                                MakeListRequest(skip, limit, query, {"dummy", server::core::sort::kAscending}),
                                "failed to create request");
}

base::Result<Counts> GetServerDBCollectionCount(const base::Context& ctx, Client& c, const std::string& name,
                                                const std::vector<std::string>& fields, const std::string& index,
                                                const server::core::query::Query& query) {
  // The body is encoded first, and a failure returns before anything is sent; `*body` may be read
  // only after this check.
  auto body = NewRequestBody(server::api::handler::CollectionCountRequest{fields, index, query});
  if (!body) return base::Fail(body.error());
  // The name goes between the two path pieces: "users" gives /p/server/db/collection/, then users,
  // then /count.
  return DecodeAnswer<Counts>(c.Send(ctx, "GET", c.GetURLWithID("/p/server/db/collection/", name, "/count"), *body));
}

base::Result<ServerStatus> GetServerEnvStatus(const base::Context& ctx, Client& c) {
  return DecodeAnswer<ServerStatus>(c.Send(ctx, "GET", c.GetURL("/p/server/env/status")));
}

base::Result<ServerStatus> GetServerEnv(const base::Context& ctx, Client& c, const std::string& name) {
  // The match is exact and case-sensitive: "Status" falls through to "unsupported name: Status"
  // and no request is made.
  if (name == "status") return GetServerEnvStatus(ctx, c);
  if (name == "ldap") return base::Fail("not implemented");
  return base::Fail("unsupported name: " + name);
}

base::Result<server::api::handler::PongResponse> GetPing(const base::Context& ctx, Client& c) {
  return c.Call<server::api::handler::PongResponse>(ctx, "GET", "/p/ping");
}

base::Result<void> DeleteServerLoginSessions(const base::Context& ctx, Client& c) {
  if (auto r = c.Send(ctx, "DELETE", c.GetURL("/p/server/login/sessions")); !r) return base::Fail(r.error());
  return {};
}

// Nothing here waits for the server to come back after the restart request succeeds.
base::Result<void> RestartAPIServer(const base::Context& ctx, Client& c) {
  if (auto r = c.Send(ctx, "POST", c.GetURL("/p/server/system/restart")); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
