/*
 * Creates, lists and fetches history records through a Client passed in by the caller, keeping no
 * state of its own. Creating encodes the record first and sends it only when that worked; the two
 * reads turn the answer into Entity values or hand back the failure.
 */
#include "client/api/history.h"

#include "client/api/list.h"
#include "server/api/handler/history.h"
#include "server/core/history/entity.h"

namespace client::api {

base::Result<void> CreateHistory(const base::Context& ctx, Client& c, const std::string& type,
                                 const std::string& result, const std::string& failed_type, const std::string& message,
                                 const std::map<std::string, base::json::Any>& detail) {
  // The members are filled by position, so this list must follow the declaration order; swapping
  // two of the strings would still compile.
  server::api::handler::HistoryCreateRequest body{type, result, failed_type, message, detail, ""};
  auto encoded = NewRequestBody(body);
  if (!encoded) return base::Fail(encoded.error());
  if (auto r = c.Send(ctx, "POST", c.GetURL("/p/history"), std::move(*encoded)); !r) return base::Fail(r.error());
  return {};
}

base::Result<std::vector<server::core::history::Entity>> GetHistories(const base::Context& ctx, Client& c, int64_t skip,
                                                                      int64_t limit,
                                                                      const server::core::query::Query& query,
                                                                      const server::core::sort::Option& sort) {
  // Although this is a GET, paging, query and sort travel in a request body, not in the URL.
  return c.CallWithBody<std::vector<server::core::history::Entity>>(
      ctx, "GET", "/p/histories", MakeListRequest(skip, limit, query, sort), "failed to retrieve request");
}

base::Result<server::core::history::Entity> GetHistory(const base::Context& ctx, Client& c, const std::string& id) {
  return DecodeAnswer<server::core::history::Entity>(c.Send(ctx, "GET", c.GetURLWithID("/p/history/", id)));
}

}  // namespace client::api
