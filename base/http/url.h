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

// Parses an absolute URL. Go's reasons where Go refuses it ("missing
// protocol scheme", "invalid character \" \" in host name"), curl's otherwise.
Result<URL> ParseURL(std::string_view url);

// ref resolved against base (a Location header against the request URL).
Result<std::string> ResolveReference(std::string_view base, std::string_view ref);

// Go's url.PathEscape: s made safe to stand as one path segment ("/" is
// escaped too).
std::string PathEscape(std::string_view s);
// Go's url.QueryEscape: s made safe for a query or form value (a space
// becomes "+").
std::string QueryEscape(std::string_view s);
// Go's escaping of a whole path (URL.EscapedPath): only "?" of the reserved
// characters is escaped, so "/" still separates segments.
std::string EscapePath(std::string_view s);

// True for "localhost" and loopback addresses (127.0.0.0/8, ::1 and IPv4
// loopback mapped into IPv6), as Go's proxy rules test a host.
bool IsLoopbackHost(std::string_view host);

// The URL with the password of its user information replaced by mask
// (Go prints "***" in transport errors and "xxxxx" in Redacted forms).
std::string MaskPassword(std::string_view url, std::string_view mask);

// Go's URL.Redacted: the form a URL is shown in, password as "xxxxx".
std::string Redacted(std::string_view url);

// The URL with its whole user information and the "@" after it replaced by
// `replacement` ("" drops them); a URL without user information unchanged.
std::string ReplaceUserInfo(std::string_view url, std::string_view replacement);
// The form a redirect target is named in: user name and password as "***".
std::string MaskUserInfo(std::string_view url);

// How url.UserPassword writes a user name or password in a URL's user
// information ('@', '/', '?', ':' and the like become %XX).
std::string UserInfoEscape(std::string_view s);

}  // namespace base::http
