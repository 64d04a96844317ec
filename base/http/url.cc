/*
 * Splits, checks, resolves, escapes and masks URLs as text. Splitting and resolving go through a
 * libcurl URL handle; ParseURL first runs CheckGoSyntax, so its refusals carry Go's wording, while
 * ResolveReference goes straight to libcurl. The three escapers and UserInfoEscape share one loop
 * and differ only in the mode they pass. The masking functions search the raw string without
 * parsing it, so they also work on URLs that libcurl would refuse.
 */
#include "base/http/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "base/gotext/strconv.h"
#include "base/http/header.h"

namespace base::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// An absent part and a failed lookup both give "", so callers can't tell them apart. libcurl
// allocates the string, hence the copy before curl_free.
std::string GetPart(CURLU* u, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(u, part, &p, 0) != CURLUE_OK || p == nullptr) return "";
  std::string s(p);
  curl_free(p);
  return s;
}

// The flags let through schemes libcurl has no support for, keep "/../" in the path unresolved and
// accept spaces.
Result<UrlHandle> Parse(std::string_view url) {
  UrlHandle u(curl_url());
  if (!u) return Fail("out of memory");
  std::string s(url);
  CURLUcode rc =
      curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) return Fail(curl_url_strerror(rc));
  return u;
}

// Bytes from 0x80 up pass, so host names in raw UTF-8 are accepted.
bool ValidHostChar(unsigned char c) {
  if (std::isalnum(c) || c >= 0x80) return true;
  return std::string_view("-._~!$&'()*+,;=:[]<>\"%").find(static_cast<char>(c)) != std::string_view::npos;
}

// What Go's url.Parse refuses in an absolute URL before curl sees it, with
// Go's reasons: the scheme and the characters of the host.
Result<void> CheckGoSyntax(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return Fail("missing protocol scheme");
  }
  for (size_t i = 0; i < scheme_end; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
      return Fail("first path segment in URL cannot contain colon");
    }
  }
  const size_t host_start = scheme_end + 3;
  // Without a path, query or fragment the find gives npos; the count is then still huge and substr
  // cuts it to the rest of the string.
  std::string_view host = url.substr(host_start, url.find_first_of("/?#", host_start) - host_start);
  // The last '@' ends the user info, so a password with a raw '@' isn't taken for part of the
  // host.
  if (size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  for (unsigned char c : host) {
    if (!ValidHostChar(c))
      return Fail("invalid character " + Quote(std::string(1, static_cast<char>(c))) + " in host name");
  }
  return {};
}

enum class Encoding { kPath, kPathSegment, kQueryComponent, kUserPassword };

// Go's shouldEscape for the three modes above.
bool ShouldEscape(unsigned char c, Encoding mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Encoding::kPath:
          return c == '?';
        case Encoding::kPathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Encoding::kQueryComponent:
          return true;
        case Encoding::kUserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
      }
  }
  // Everything else is escaped, including '%', space and bytes from 0x80 up. Text that is already
  // escaped is therefore escaped again: "%20" becomes "%2520".
  return true;
}

std::string Escape(std::string_view s, Encoding mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // No clash with a real '+', which this mode writes as "%2B". The other modes write a space as
    // "%20".
    if (c == ' ' && mode == Encoding::kQueryComponent) {
      out += '+';
    } else if (ShouldEscape(c, mode)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string PathEscape(std::string_view s) { return Escape(s, Encoding::kPathSegment); }
std::string QueryEscape(std::string_view s) { return Escape(s, Encoding::kQueryComponent); }
std::string EscapePath(std::string_view s) { return Escape(s, Encoding::kPath); }

// Judges the text alone, with no name lookup. The name must be in lower case and an IPv6 address
// without brackets, the form ParseURL leaves in host.
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  std::string h(host);
  unsigned char a[16];
  if (inet_pton(AF_INET, h.c_str(), a) == 1) return a[0] == 127;
  if (inet_pton(AF_INET6, h.c_str(), a) != 1) return false;
  static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a, kLoopback, 16) == 0 || (std::memcmp(a, kMapped, 12) == 0 && a[12] == 127);
}
std::string UserInfoEscape(std::string_view s) { return Escape(s, Encoding::kUserPassword); }

// Compares the scheme exactly, relying on ParseURL having lowered it; any scheme but "https" gets
// 80.
std::string URL::PortOrDefault() const {
  if (!port.empty()) return port;
  return scheme == "https" ? "443" : "80";
}

Result<URL> ParseURL(std::string_view url) {
  if (auto r = CheckGoSyntax(url); !r) return Fail(r.error());
  auto u = Parse(url);
  if (!u) return Fail(u.error());
  URL out;
  out.scheme = AsciiLower(GetPart(u->get(), CURLUPART_SCHEME));
  out.host = AsciiLower(GetPart(u->get(), CURLUPART_HOST));
  // "[::1]" is stored as "::1"; whoever joins host and port again must put the brackets back.
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
  // Stays empty when the URL names no port, which PortOrDefault relies on.
  out.port = GetPart(u->get(), CURLUPART_PORT);
  out.has_password = !GetPart(u->get(), CURLUPART_PASSWORD).empty();
  return out;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view ref) {
  auto u = Parse(base);
  if (!u) return Fail(u.error());
  std::string r(ref);
  CURLUcode rc = curl_url_set(u->get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) return Fail(curl_url_strerror(rc));
  std::string out = GetPart(u->get(), CURLUPART_URL);
  if (out.empty()) return Fail("invalid URL");
  return out;
}

std::string MaskPassword(std::string_view url, std::string_view mask) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return std::string(url);
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += mask;
  out += url.substr(start + at);
  return out;
}

std::string Redacted(std::string_view url) { return MaskPassword(url, "xxxxx"); }

// The replacement must bring its own '@', since copying resumes after the old one; an empty
// replacement drops the user info altogether.
std::string ReplaceUserInfo(std::string_view url, std::string_view replacement) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return std::string(url);
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start));
  out += replacement;
  out += url.substr(start + at + 1);
  return out;
}

std::string MaskUserInfo(std::string_view url) { return ReplaceUserInfo(url, "***@"); }

}  // namespace base::http
