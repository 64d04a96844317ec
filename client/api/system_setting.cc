/*
 * Fetches one setting section with a GET and passes the answer on together with the section name,
 * which tells DecodeSection what to decode it as.
 */
#include "client/api/system_setting.h"

namespace client::api {

base::Result<server::core::setting::system::Section> GetSystemSetting(const base::Context& ctx, Client& c,
                                                                      const std::string& section) {
  auto req = NewHTTPRequest(ctx, "GET", c.GetURL("/p/server/setting/" + section + "/raw"));
  // Distinct prefixes separate a request that could not be built from one that failed.
  if (!req) return base::Fail(base::Wrap("failed to create the retrieve request", req.error()));
  auto answer = c.Request(*req);
  if (!answer) return base::Fail(base::Wrap("failed to request", answer.error()));
  return server::core::setting::system::DecodeSection(section, *answer);
}

}  // namespace client::api
