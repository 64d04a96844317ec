// The few URL operations the HTTP client needs, on curl's URL parser.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base::http {

struct URL {
  std::string scheme;  // lower case
  std::string host;    // without IPv6 brackets, lower case
  std::string port;    // as written; empty when absent
  bool has_password = false;

  // The port, or the scheme's default ("80", "443").
  std::string PortOrDefault() const;
};

Result<URL> ParseURL(std::string_view url);

// ref resolved against base (a Location header against the request URL).
Result<std::string> ResolveReference(std::string_view base, std::string_view ref);

// The URL with the password of its user information replaced by mask
// (Go prints "***" in transport errors and "xxxxx" in Redacted forms).
std::string MaskPassword(std::string_view url, std::string_view mask);

// url.PathEscape: s as one path segment ('/', '?', ';', ',' and everything
// outside the unreserved and sub-delimiter characters become %XX).
std::string PathEscape(std::string_view s);

// How url.UserPassword writes a user name or password in a URL's user
// information ('@', '/', '?', ':' and the like become %XX).
std::string UserInfoEscape(std::string_view s);

}  // namespace base::http
