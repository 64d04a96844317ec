#include "base/http/redirect.h"

#include "base/http/url.h"

namespace base::http {

std::function<Result<void>(const std::string&)> SameOriginOnly(std::string from) {
  return [from = std::move(from)](const std::string& to) -> Result<void> {
    auto a = ParseURL(from);
    auto b = ParseURL(to);
    if (a && b && a->scheme == b->scheme && a->host == b->host && a->PortOrDefault() == b->PortOrDefault()) return {};
    return Fail("refused to follow a redirect to another scheme, host or port");
  };
}

}  // namespace base::http
