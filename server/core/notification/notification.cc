#include "server/core/notification/notification.h"

namespace server::core::notification {

const base::json::Fields<Member>& Member::JsonFields() {
  static const base::json::Fields<Member> f("notification.Member",
                                            {{"primaryID", &Member::primaryID}, {"entry", &Member::entry}});
  return f;
}

const base::json::Fields<Notification>& Notification::JsonFields() {
  static const base::json::Fields<Notification> f("notification.Notification", {{"id", &Notification::id},
                                                                                {"type", &Notification::type},
                                                                                {"primaryID", &Notification::primaryID},
                                                                                {"entry", &Notification::entry},
                                                                                {"password", &Notification::password},
                                                                                {"member", &Notification::member}});
  return f;
}

}  // namespace server::core::notification
