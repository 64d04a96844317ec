/*
 * Lists the JSON members of the two notification structs, each in a table built on the first call
 * and returned by reference afterwards.
 */
#include "server/core/notification/notification.h"

namespace server::core::notification {

const base::json::Fields<Member>& Member::JsonFields() {
  static const base::json::Fields<Member> kFields("notification.Member",
                                                  {{"primaryID", &Member::primaryID}, {"entry", &Member::entry}});
  return kFields;
}

const base::json::Fields<Notification>& Notification::JsonFields() {
  // No field is marked to be left out when empty, so an unset id is written as "" and an absent
  // member as null. The job message test compares the whole text, so renaming or reordering these
  // pairs breaks it.
  static const base::json::Fields<Notification> kFields("notification.Notification",
                                                        {{"id", &Notification::id},
                                                         {"type", &Notification::type},
                                                         {"primaryID", &Notification::primaryID},
                                                         {"entry", &Notification::entry},
                                                         {"password", &Notification::password},
                                                         {"member", &Notification::member}});
  return kFields;
}

}  // namespace server::core::notification
