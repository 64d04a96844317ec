// The system-setting sections: GET /p/server/setting/{section}/raw serves a
// section's stored JSON text; the control path PUT /_sandbox/setting/{section}
// replaces it (any text, JSON or not, under any name), so tests can feed
// every kind of body and change a section while an observer watches.
#pragma once

#include "sandbox/router.h"

namespace sandbox {

void RegisterSettings(Router& api, Router& control);

}  // namespace sandbox
