#include "base/http/url.h"

#include <curl/curl.h>

#include <memory>

#include "base/http/header.h"

namespace base::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

enum class EscapeMode { kPathSegment, kUserPassword };

// net/url's shouldEscape for the two modes we write.
bool ShouldEscape(unsigned char c, EscapeMode mode) {
  if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9')) return false;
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
      if (mode == EscapeMode::kPathSegment) return c == '/' || c == ';' || c == ',' || c == '?';
      return c == '@' || c == '/' || c == '?' || c == ':';
    default:
      return true;
  }
}

std::string Escape(std::string_view s, EscapeMode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (ShouldEscape(c, mode)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string GetPart(CURLU* u, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(u, part, &p, 0) != CURLUE_OK || p == nullptr) return "";
  std::string s(p);
  curl_free(p);
  return s;
}

Result<UrlHandle> Parse(std::string_view url) {
  UrlHandle u(curl_url());
  if (!u) return Fail("out of memory");
  std::string s(url);
  CURLUcode rc =
      curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) return Fail(curl_url_strerror(rc));
  return u;
}

}  // namespace

std::string PathEscape(std::string_view s) { return Escape(s, EscapeMode::kPathSegment); }

std::string UserInfoEscape(std::string_view s) { return Escape(s, EscapeMode::kUserPassword); }

std::string URL::PortOrDefault() const {
  if (!port.empty()) return port;
  return scheme == "https" ? "443" : "80";
}

Result<URL> ParseURL(std::string_view url) {
  auto u = Parse(url);
  if (!u) return Fail(u.error());
  URL out;
  out.scheme = AsciiLower(GetPart(u->get(), CURLUPART_SCHEME));
  out.host = AsciiLower(GetPart(u->get(), CURLUPART_HOST));
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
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

}  // namespace base::http
