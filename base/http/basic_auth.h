// The Authorization header value of HTTP basic authentication (RFC 7617).
#pragma once

#include <string>
#include <string_view>

namespace base::http {

// "Basic " and the standard base64 of "<user>:<password>", as Go's
// Request.SetBasicAuth writes it: no character set conversion, no check
// for a colon in the user name.
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace base::http
