// The deployment settings that kestrap's entry point hands to its command.
// The archive reads nothing from them yet; they travel with the stack so
// that settings of the deployment have one place to go.
#pragma once

namespace tools::config {

struct Deployment {};

}  // namespace tools::config
