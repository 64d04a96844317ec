// Times as the server writes them in JSON: RFC 3339 in UTC with up to nine
// fractional digits, trailing zeros removed.
#pragma once

#include <chrono>
#include <string>

namespace sandbox {

std::string FormatRFC3339Nano(std::chrono::system_clock::time_point t);

}  // namespace sandbox
