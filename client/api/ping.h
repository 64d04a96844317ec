// GET /p/ping (defined with the server state operations, server.cc).
#pragma once

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"

namespace server::api::handler {
struct PongResponse;
}  // namespace server::api::handler

namespace client::api {

base::Result<server::api::handler::PongResponse> GetPing(const base::Context& ctx, Client& c);

}  // namespace client::api
