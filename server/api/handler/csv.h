#pragma once

#include <string>

#include "base/json/json.h"
#include "server/api/handler/entry.h"

namespace server::api::handler {

// The server's answer to a CSV upload: the identifier of the batch.
struct LDAPEntryCSVResponse {
  std::string csvID;

  static const base::json::Fields<LDAPEntryCSVResponse>& JsonFields() {
    static const base::json::Fields<LDAPEntryCSVResponse> kFields("handler.LDAPEntryCSVResponse",
                                                                  {{"csvID", &LDAPEntryCSVResponse::csvID}});
    return kFields;
  }
};

// The body of the download of a batch's generated passwords.
struct CSVPasswordsRequest {
  std::string csvID;
  ResponseFormat format;

  static const base::json::Fields<CSVPasswordsRequest>& JsonFields() {
    using R = CSVPasswordsRequest;
    static const base::json::Fields<R> kFields("handler.CSVPasswordsRequest",
                                               {{"csvID", &R::csvID}, {"format", &R::format}});
    return kFields;
  }
};

}  // namespace server::api::handler
