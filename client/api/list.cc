/*
 * Maps the list request to and from JSON and builds one from a command's text. The text is decoded
 * over an empty request first, and the sort defaults are filled in afterwards, so they can't
 * override a key the text gave.
 */
#include "client/api/list.h"

namespace client::api {

const base::json::Fields<ListRequest>& ListRequest::JsonFields() {
  static const base::json::Fields<ListRequest> kFields("api.ListRequest", {{"skip", &ListRequest::Skip},
                                                                           {"limit", &ListRequest::Limit},
                                                                           {"sort", &ListRequest::Sort},
                                                                           {"query", &ListRequest::Query}});
  return kFields;
}

base::Result<ListRequest> makeListRequestBody(std::string_view data, std::string_view default_key,
                                              server::core::sort::Direction default_direction) {
  ListRequest body;
  // Empty text is not valid JSON and would fail to decode, so it skips the decoder and ends like
  // "{}".
  if (!data.empty()) {
    if (auto r = base::json::Unmarshal(data, body); !r) return base::Fail(r.error());
  }
  if (body.Sort.Key.empty()) {
    body.Sort.Key = std::string(default_key);
    body.Sort.Direction = default_direction;
  }
  return body;
}

}  // namespace client::api
