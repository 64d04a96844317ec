// What a job message tells its destination: the operation, the entry it
// concerns and, for member changes, the member.
#pragma once

#include <optional>
#include <string>

#include "base/json/json.h"
#include "server/core/entry/entry.h"
#include "server/core/operation/operation.h"

namespace server::core::notification {

struct Member {
  std::string primaryID;
  entry::Base entry;
  static const base::json::Fields<Member>& JsonFields();
};

struct Notification {
  std::string id;
  operation::Type type;
  std::string primaryID;
  entry::Base entry;
  std::string password;
  std::optional<Member> member;
  static const base::json::Fields<Notification>& JsonFields();
};

}  // namespace server::core::notification
