#include "server/core/task/entity.h"

#include <chrono>

#include "base/gotext/strconv.h"

namespace server::core::task {

namespace {

std::string KindList() {
  std::string out = "[";
  for (const char* k : kKinds) {
    if (out.size() > 1) out += ' ';
    out += k;
  }
  return out + "]";
}

}  // namespace

bool IsFinalStatus(const std::string& status) {
  return status == kSucceeded || status == kFailed || status == kCanceled;
}

const base::json::Fields<Resource>& Resource::JsonFields() {
  using R = Resource;
  static const base::json::Fields<R> kFields(
      "task.Resource", {{"target", &R::target}, {"kind", &R::kind}, {"payload", &R::payload}},
      {.own_document = "failed to unmarshal task resource", .decoded = [](R& r) -> base::Result<void> {
         for (const char* k : kKinds) {
           if (r.kind == k) return {};
         }
         return base::Fail("kind should be one of " + KindList() + ": " + base::Quote(r.kind));
       }});
  return kFields;
}

void Entity::SetStatus(const std::string& status) {
  this->status = status;
  if (IsFinalStatus(status)) {
    completedAt = base::Time::FromSystem(std::chrono::system_clock::now());
  } else {
    completedAt.reset();
  }
}

const base::json::Fields<Entity>& Entity::JsonFields() {
  using R = Entity;
  static const base::json::Fields<R> kFields("task.Entity", {{"id", &R::id},
                                                             {"lane", &R::lane},
                                                             {"resource", &R::resource},
                                                             {"status", &R::status},
                                                             {"registeredAt", &R::registeredAt},
                                                             {"completedAt", &R::completedAt, base::json::kOmitEmpty}});
  return kFields;
}

}  // namespace server::core::task
