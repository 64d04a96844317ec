#include "client/api/client.h"

namespace client::api {

using server::core::task::Entity;

base::Result<Entity> Client::GetServerTask(const base::Context& ctx, const std::string& id) {
  return DecodeAnswer<Entity>(Send(ctx, "GET", GetURLWithID("/p/server/task/", id)));
}

base::Result<void> Client::CreateServerTask(const base::Context& ctx, const std::string& body) {
  if (auto r = Send(ctx, "POST", GetURL("/p/server/task"), body); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::CancelServerTask(const base::Context& ctx, const std::string& id) {
  if (auto r = Send(ctx, "POST", GetURLWithID("/p/server/task/", id, "/cancel")); !r) return base::Fail(r.error());
  return {};
}

base::Result<void> Client::DeleteServerTask(const base::Context& ctx, const std::string& id) {
  if (auto r = Send(ctx, "DELETE", GetURLWithID("/p/server/task/", id)); !r) return base::Fail(r.error());
  return {};
}

}  // namespace client::api
