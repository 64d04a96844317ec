#include "base/http/proxy.h"

#include <cstdlib>
#include <cstring>

#include "base/http/header.h"

namespace base::http {

namespace {

std::string EnvAny(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

// A proxy value without a scheme or host ("proxy:3128") is read as
// host:port of an HTTP proxy; one of another scheme stays as it is, for the
// client to refuse. SOCKS5 names are resolved by the proxy, as Go's dialer
// does.
std::string NormalizeProxy(const std::string& p) {
  if (p.empty()) return "";
  auto u = ParseURL(p);
  std::string url = p;
  if (!u || u->scheme.empty() || u->host.empty() || p.find("://") == std::string::npos) {
    if (ParseURL("http://" + p)) url = "http://" + p;
  }
  if (url.rfind("socks5://", 0) == 0) url = "socks5h://" + url.substr(9);
  return url;
}

// net.SplitHostPort for the NO_PROXY entries "host:port" and "[v6]:port".
bool SplitHostPort(const std::string& s, std::string& host, std::string& port) {
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
    return true;
  }
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || s.find(':') != colon) return false;
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  return true;
}

}  // namespace

ProxyConfig ProxyConfigFromEnvironment() {
  ProxyConfig c;
  c.http_proxy = EnvAny("HTTP_PROXY", "http_proxy");
  c.https_proxy = EnvAny("HTTPS_PROXY", "https_proxy");
  c.no_proxy = EnvAny("NO_PROXY", "no_proxy");
  const char* rm = std::getenv("REQUEST_METHOD");
  c.cgi = rm != nullptr && *rm != '\0';
  return c;
}

std::string ProxyScheme(std::string_view proxy_url) {
  const size_t colon = proxy_url.find("://");
  return colon == std::string_view::npos ? std::string() : AsciiLower(proxy_url.substr(0, colon));
}

bool SupportedProxyScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "socks5" || scheme == "socks5h";
}

bool ProxySelector::ParseIP(const std::string& s, Addr& out) {
  unsigned char v4[4];
  if (inet_pton(AF_INET, s.c_str(), v4) == 1) {
    // IPv4 as a v4-mapped IPv6 address, so both forms compare equal as in Go.
    std::memset(out.bytes, 0, 10);
    out.bytes[10] = out.bytes[11] = 0xff;
    std::memcpy(out.bytes + 12, v4, 4);
    out.family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, s.c_str(), out.bytes) == 1) {
    out.family = AF_INET6;
    return true;
  }
  return false;
}

ProxySelector::ProxySelector(const ProxyConfig& cfg)
    : http_(NormalizeProxy(cfg.http_proxy)), https_(NormalizeProxy(cfg.https_proxy)), cgi_(cfg.cgi) {
  std::string_view list = cfg.no_proxy;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string p = AsciiLower(TrimSpace(list.substr(0, comma)));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (p.empty()) continue;
    if (p == "*") {
      all_direct_ = true;
      return;
    }
    if (size_t slash = p.find('/'); slash != std::string::npos) {
      IPMatch m;
      char* end = nullptr;
      long bits = std::strtol(p.c_str() + slash + 1, &end, 10);
      if (ParseIP(p.substr(0, slash), m.ip) && end != nullptr && *end == '\0' && slash + 1 < p.size()) {
        int max = m.ip.family == AF_INET ? 32 : 128;
        if (bits >= 0 && bits <= max) {
          m.prefix = static_cast<int>(bits) + (m.ip.family == AF_INET ? 96 : 0);
          ips_.push_back(m);
          continue;
        }
      }
    }
    std::string host, port;
    if (SplitHostPort(p, host, port)) {
      if (host.empty()) continue;
    } else {
      host = p;
      port.clear();
    }
    IPMatch m;
    if (ParseIP(host, m.ip)) {
      m.port = port;
      ips_.push_back(m);
      continue;
    }
    if (host.rfind("*.", 0) == 0) host = host.substr(1);
    DomainMatch d{host, port, false};
    if (host[0] != '.') {
      d.match_host = true;
      d.suffix = "." + host;
    }
    domains_.push_back(d);
  }
}

bool ProxySelector::UseProxy(const URL& u) const {
  if (IsLoopbackHost(u.host)) return false;
  Addr ip;
  bool is_ip = ParseIP(u.host, ip);
  if (all_direct_) return false;
  std::string port = u.PortOrDefault();
  if (is_ip) {
    for (const auto& m : ips_) {
      if (m.prefix < 0) {
        if (std::memcmp(m.ip.bytes, ip.bytes, 16) == 0 && (m.port.empty() || m.port == port)) return false;
        continue;
      }
      bool in = true;
      for (int bit = 0; bit < m.prefix && in; ++bit) {
        int mask = 0x80 >> (bit % 8);
        in = (m.ip.bytes[bit / 8] & mask) == (ip.bytes[bit / 8] & mask);
      }
      if (in) return false;
    }
  }
  for (const auto& d : domains_) {
    bool suffix = u.host.size() >= d.suffix.size() &&
                  u.host.compare(u.host.size() - d.suffix.size(), d.suffix.size(), d.suffix) == 0;
    if ((suffix || (d.match_host && u.host == d.suffix.substr(1))) && (d.port.empty() || d.port == port)) {
      return false;
    }
  }
  return true;
}

Result<std::string> ProxySelector::ProxyFor(const URL& u) const {
  const std::string* proxy = nullptr;
  if (u.scheme == "https") proxy = &https_;
  if (u.scheme == "http") {
    proxy = &http_;
    if (!proxy->empty() && cgi_) {
      return Fail("refusing to use HTTP_PROXY value in CGI environment; see golang.org/s/cgihttpproxy");
    }
  }
  if (proxy == nullptr || proxy->empty() || !UseProxy(u)) return std::string();
  return *proxy;
}

}  // namespace base::http
