// The group-membership relation: a user recorded as a member of a group.
#pragma once

#include <string>

#include "base/gotext/gotime.h"
#include "base/gotext/lower.h"
#include "base/json/json.h"
#include "server/core/entry/ids.h"

namespace server::core::member {

struct Entity {
  std::string ID;
  entry::IDs Group;
  entry::IDs Member;
  base::Time RegisteredAt;

  // The value the group's member attribute holds for the member: its unique
  // ID for "memberUid" groups (any case), else its DN.
  template <class LDAP>
  std::string GetMemberID(const LDAP& ldap) const {
    if (base::ToLower(ldap.GroupMemberAttribute) == "memberuid") return Member.UniqueID;
    return Member.DN;
  }

  static const base::json::Fields<Entity>& JsonFields() {
    static const base::json::Fields<Entity> kFields("member.Entity", {{"id", &Entity::ID},
                                                                      {"group", &Entity::Group},
                                                                      {"member", &Entity::Member},
                                                                      {"registeredAt", &Entity::RegisteredAt}});
    return kFields;
  }
};

}  // namespace server::core::member
