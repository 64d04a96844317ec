/*
 * Holds one history record and the table that maps its members to JSON under the same names.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::core::history {

// A history record as the server returns it.
struct Entity {
  std::string id;
  std::string type;
  std::string result;
  std::string failedType;
  std::string message;
  // Not optional: a default value is written as a time in year 1, not as null.
  base::Time registeredAt;
  // The optional keeps a record without details apart from one with an empty map; the values may
  // be of any JSON type.
  std::optional<std::map<std::string, base::json::Any>> detail;

  // The table is built on the first call and shared by later ones.
  static const base::json::Fields<Entity>& JsonFields() {
    using R = Entity;
    static const base::json::Fields<R> kFields("history.Entity", {{"id", &R::id},
                                                                  {"type", &R::type},
                                                                  {"result", &R::result},
                                                                  {"failedType", &R::failedType},
                                                                  {"message", &R::message},
                                                                  {"registeredAt", &R::registeredAt},
                                                                  {"detail", &R::detail}});
    return kFields;
  }
};

}  // namespace server::core::history
