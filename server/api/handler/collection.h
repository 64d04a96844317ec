#pragma once

#include <string>
#include <vector>

#include "base/json/json.h"
#include "server/core/query/query.h"

namespace server::api::handler {

// The body of a document count of one collection, grouped by fields.
struct CollectionCountRequest {
  std::vector<std::string> fields;
  std::string index;
  core::query::Query query;

  static const base::json::Fields<CollectionCountRequest>& JsonFields() {
    using R = CollectionCountRequest;
    static const base::json::Fields<R> kFields("handler.CollectionCountRequest",
                                               {{"fields", &R::fields}, {"index", &R::index}, {"query", &R::query}});
    return kFields;
  }
};

}  // namespace server::api::handler
