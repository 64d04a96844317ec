// GET /p/server/setting/<section>/raw.
#pragma once

#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "client/api/client.h"
#include "server/core/setting/system/sections.h"

namespace client::api {

// The answer decoded and checked as that section's record ("unsupported
// section: <name>" for an unknown name, found only once the server has
// answered).
base::Result<server::core::setting::system::Section> GetSystemSetting(const base::Context& ctx, Client& c,
                                                                      const std::string& section);

}  // namespace client::api
