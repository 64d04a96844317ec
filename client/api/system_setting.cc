#include "client/api/client.h"

namespace client::api {

base::Result<server::core::setting::system::Section> Client::GetSystemSetting(const base::Context& ctx,
                                                                              const std::string& section) {
  auto req = NewHTTPRequest(ctx, "GET", GetURL("/p/server/setting/" + section + "/raw"));
  if (!req) return base::Fail(base::Wrap("failed to create the retrieve request", req.error()));
  auto answer = Request(*req);
  if (!answer) return base::Fail(base::Wrap("failed to request", answer.error()));
  return server::core::setting::system::DecodeSection(section, *answer);
}

}  // namespace client::api
