// GET /status/version and GET /p/ping.
#pragma once

#include "sandbox/router.h"
#include "sandbox/state.h"

namespace sandbox {

void RegisterStatus(Router& router, State& state);

}  // namespace sandbox
