// POST /p/history: history records created by clients.
#pragma once

#include "sandbox/router.h"
#include "sandbox/state.h"

namespace sandbox {

void RegisterHistory(Router& router, State& state);

}  // namespace sandbox
