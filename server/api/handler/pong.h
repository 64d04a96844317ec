/*
 * Gives the ping answer its JSON form, with JsonFields tying each member to its wire name.
 */
#pragma once

#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::api::handler {

// The answer of the ping call.
struct PongResponse {
  std::string message;
  std::string remoteAddr;
  std::string realIP;
  base::Time updatedAt;

  static const base::json::Fields<PongResponse>& JsonFields() {
    using R = PongResponse;
    // A function-local static: the table is built once, on the first call, and later calls return
    // a reference to the same object.
    static const base::json::Fields<R> kFields("handler.PongResponse", {{"message", &R::message},
                                                                        {"remoteAddr", &R::remoteAddr},
                                                                        {"realIP", &R::realIP},
                                                                        {"updatedAt", &R::updatedAt}});
    return kFields;
  }
};

}  // namespace server::api::handler
