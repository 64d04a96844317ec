// The control paths under /_sandbox/ through which tests script faults and
// look at what the sandbox received and stored:
//   POST/GET/DELETE /_sandbox/faults    load (replacing), show, clear the fault script
//   GET/DELETE      /_sandbox/requests  the received requests
//   GET             /_sandbox/histories the stored history records
//   POST            /_sandbox/reset     all state back to start-up
//   POST            /_sandbox/expire    expire access tokens now; {"refresh": true}
//                                       expires refresh tokens too
#pragma once

#include "sandbox/router.h"
#include "sandbox/state.h"

namespace sandbox {

void RegisterControl(Router& router, State& state);

}  // namespace sandbox
