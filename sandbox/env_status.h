// GET /p/server/env/status: the server's start time. The control path
// POST /_sandbox/restart moves it forward (to now, and always past the last
// value); with a body {"startedAt": "<RFC 3339>"} it sets it as given, also
// backwards, as a server whose clock was set back would.
#pragma once

#include "sandbox/router.h"

namespace sandbox {

void RegisterEnvStatus(Router& api, Router& control);

}  // namespace sandbox
