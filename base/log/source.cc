#include "base/log/source.h"

#include <source_location>

namespace base::log {

namespace {

// What the compiler put before "base/log/source.cc" in this file's own
// name: "../", "/abs/checkout/", or nothing.
std::string_view TreePrefix() {
  static const std::string_view kPrefix = [] {
    constexpr std::string_view kSelf = "base/log/source.cc";
    std::string_view name = std::source_location::current().file_name();
    if (!name.ends_with(kSelf)) return std::string_view();
    name.remove_suffix(kSelf.size());
    return name;
  }();
  return kPrefix;
}

}  // namespace

std::string_view SourceFile(std::string_view file_name) {
  const std::string_view prefix = TreePrefix();
  if (!prefix.empty() && file_name.starts_with(prefix)) file_name.remove_prefix(prefix.size());
  return file_name;
}

}  // namespace base::log
