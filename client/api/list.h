// The body of every list request (skip, limit, sort, query) and how a
// command builds it from its -data text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/json/json.h"
#include "server/api/handler/entry.h"
#include "server/core/query/query.h"
#include "server/core/sort/sort.h"

namespace client::api {

struct ListRequest {
  server::api::handler::SkipParameter Skip;
  server::api::handler::LimitParameter Limit;
  server::core::sort::Option Sort;
  server::core::query::Query Query;

  static const base::json::Fields<ListRequest>& JsonFields();
};

// Decodes data (when not empty) into a body: skip and limit as their
// parameters, sort's key and direction, the query parsed; other members
// ignored. Without a sort key the defaults are used (a direction given
// alone is replaced too). A key without a direction stays so and fails when
// the body is written ("unknown direction"). A decoding failure is returned
// as the decoder's error.
base::Result<ListRequest> makeListRequestBody(std::string_view data, std::string_view default_key,
                                              server::core::sort::Direction default_direction);

// The list request of a page: skip, limit, query and sort as given.
inline ListRequest MakeListRequest(int64_t skip, int64_t limit, const server::core::query::Query& query,
                                   const server::core::sort::Option& sort) {
  return ListRequest{{skip}, {limit}, sort, query};
}

}  // namespace client::api
