#include "server/core/setting/system/url.h"

#include <algorithm>

#include "base/gotext/strconv.h"
#include "server/core/generic/duration.h"

namespace server::core::setting::system {

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first bad percent escape of s, if any ("%zz", or the short tail).
std::optional<std::string> BadEscape(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
      return std::string(s.substr(i, std::min<size_t>(3, s.size() - i)));
    }
    i += 2;
  }
  return std::nullopt;
}

base::Error URLError(std::string_view text, std::string reason) {
  return base::Error("parse " + base::Quote(text) + ": " + reason);
}

}  // namespace

base::Result<ParsedURL> ParseURL(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return base::Fail(URLError(text, "net/url: invalid control character in URL"));
  }
  ParsedURL u;
  std::string_view rest = text;
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    if (auto bad = BadEscape(u.fragment)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
    rest = rest.substr(0, hash);
  }
  if (rest == "*") {
    u.path = "*";
    return u;
  }
  // The scheme: letters first, then letters, digits, + - . up to a colon.
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter || (other && i > 0)) continue;
    if (c == ':') {
      if (i == 0) return base::Fail(URLError(text, "missing protocol scheme"));
      u.scheme = std::string(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return u;
    }
    const size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string_view::npos) {
      return base::Fail(URLError(text, "first path segment in URL cannot contain colon"));
    }
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
      const size_t close = authority.find(']');
      if (close == std::string_view::npos) return base::Fail(URLError(text, "missing ']' in host"));
      port = authority.substr(close + 1);
      if (!port.empty() && !port.starts_with(':')) {
        return base::Fail(URLError(text, "invalid port " + base::Quote(port) + " after host"));
      }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      port = authority.substr(colon);
    }
    for (size_t i = 1; i < port.size(); ++i) {
      if (port[i] < '0' || port[i] > '9') {
        return base::Fail(URLError(text, "invalid port " + base::Quote(port) + " after host"));
      }
    }
    if (auto bad = BadEscape(authority)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
    u.host = std::string(authority);
  }
  if (auto bad = BadEscape(rest)) return base::Fail(URLError(text, "invalid URL escape " + base::Quote(*bad)));
  u.path = std::string(rest);
  return u;
}

std::optional<ParsedURL> URL::ToValue() const {
  auto u = ParseURL(text_);
  if (!u) {
    base::log::Error("failed to parse as url", {{"err", u.error()}});
    return std::nullopt;
  }
  return *u;
}

}  // namespace server::core::setting::system

namespace base::json {

using server::core::setting::system::URL;

Result<void> Codec<URL>::Read(Reader& r, URL& v, DecodeState&) {
  auto text = server::core::generic::StringFromJSON(r);
  if (!text) return Fail(text.error());
  if (!text->empty() && !server::core::setting::system::ParseURL(*text)) return Fail("not a valid url");
  v = URL(std::move(*text));
  return {};
}

}  // namespace base::json
