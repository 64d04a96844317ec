/*
 * Fetches the server's environment status with one GET through the client's typed Call, yielding a
 * ServerStatus or an error.
 */
#include "client/api/client.h"

namespace client::api {

base::Result<server::api::value::ServerStatus> Client::GetServerEnvStatus(const base::Context& ctx) {
  return Call<server::api::value::ServerStatus>(ctx, "GET", "/p/server/env/status", std::nullopt,
                                                "failed to create request");
}

}  // namespace client::api
