// Redirect rules for requests that carry credentials.
#pragma once

#include <string>

#include "base/core/error.h"
#include "base/core/function.h"

namespace base::http {

// A Request::check_redirect for a request whose headers or body carry
// credentials (an Authorization value, a password, a token): a redirect is
// followed only when it keeps the scheme, host and port of `from`, so the
// credentials never reach another place and https never turns into http.
// Any other target is refused, and the transport error names it with its
// user information masked.
std::function<Result<void>(const std::string& next_url)> SameOriginOnly(std::string from);

}  // namespace base::http
