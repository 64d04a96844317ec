// The environment of morva-cli as one table: read by config::Read, listed
// in the manual page.
#pragma once

#include <vector>

#include "base/env/settings.h"
#include "client/config/config.h"

namespace client::config {

// One row a variable, in the order of the manual page: the record's fields
// in field order, then MORVA_ENV (read by server::config::isMode).
const std::vector<base::env::Setting<Client>>& Settings();

}  // namespace client::config
