#pragma once

#include <map>
#include <string>

#include "base/json/json.h"

namespace server::api::handler {

// The body of a history creation. The requesting user's name is kept by the
// server side only and never sent.
struct HistoryCreateRequest {
  std::string type;
  std::string result;
  std::string failedType;
  std::string message;
  std::map<std::string, base::json::Any> detail;
  std::string user_name;  // not part of the wire form

  static const base::json::Fields<HistoryCreateRequest>& JsonFields() {
    using R = HistoryCreateRequest;
    static const base::json::Fields<R> kFields("handler.HistoryCreateRequest", {{"type", &R::type},
                                                                                {"result", &R::result},
                                                                                {"failedType", &R::failedType},
                                                                                {"message", &R::message},
                                                                                {"detail", &R::detail}});
    return kFields;
  }
};

}  // namespace server::api::handler
