/*
 * Formats a time as UTC with up to nine fraction digits, leaving the fraction out for whole
 * seconds.
 */
#include "sandbox/rfc3339.h"

#include <cstdio>
#include <ctime>

namespace sandbox {

std::string FormatRFC3339Nano(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::time_point_cast<std::chrono::nanoseconds>(t);
  // floor rounds towards the past, so frac is never negative, even before 1970.
  auto secs = std::chrono::floor<std::chrono::seconds>(ns);
  long long frac = (ns - secs).count();
  std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac > 0) {
    // 5000000 ns is padded to "005000000" and trimmed to ".005".
    std::snprintf(buf, sizeof buf, "%09lld", frac);
    std::string digits = buf;
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out + "Z";
}

}  // namespace sandbox
