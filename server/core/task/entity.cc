#include "server/core/task/entity.h"

#include <chrono>

#include "base/gotext/strconv.h"

namespace server::core::task {

namespace {

// The plain field form of a Resource, decoded without the kind check.
struct ResourceFields {
  std::string target;
  std::string kind;
  std::optional<std::map<std::string, base::json::Any>> payload;

  static const base::json::Fields<ResourceFields>& JsonFields() {
    using R = ResourceFields;
    static const base::json::Fields<R> f("task.Resource",
                                         {{"target", &R::target}, {"kind", &R::kind}, {"payload", &R::payload}});
    return f;
  }
};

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

base::Result<void> DecodeResource(const base::json::Node& node, Resource& out) {
  ResourceFields plain;
  if (auto r = base::json::Decode(node, plain); !r) {
    return base::Fail(base::Wrap("failed to unmarshal task resource", r.error()));
  }
  bool known = false;
  for (const char* k : kKinds) known = known || plain.kind == k;
  if (!known) return base::Fail("kind should be one of " + KindList() + ": " + base::Quote(plain.kind));
  out = Resource{std::move(plain.target), std::move(plain.kind), std::move(plain.payload)};
  return {};
}

void EncodeResource(base::json::Encoder& e, const Resource& r) {
  base::json::Codec<ResourceFields>::Encode(e, ResourceFields{r.target, r.kind, r.payload});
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
  static const base::json::Fields<R> f("task.Entity", {{"id", &R::id},
                                                       {"lane", &R::lane},
                                                       {"resource", &R::resource},
                                                       {"status", &R::status},
                                                       {"registeredAt", &R::registeredAt},
                                                       {"completedAt", &R::completedAt, base::json::kOmitEmpty}});
  return f;
}

}  // namespace server::core::task
