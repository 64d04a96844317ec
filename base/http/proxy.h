// Proxy choice from the standard environment variables, with the rules of
// Go's http.ProxyFromEnvironment.
#pragma once

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "base/core/error.h"
#include "base/http/url.h"

namespace base::http {

struct ProxyConfig {
  std::string http_proxy;   // HTTP_PROXY, else http_proxy
  std::string https_proxy;  // HTTPS_PROXY, else https_proxy
  std::string no_proxy;     // NO_PROXY, else no_proxy
  bool cgi = false;         // REQUEST_METHOD set: HTTP_PROXY may come from a client
};

ProxyConfig ProxyConfigFromEnvironment();

// The scheme of a proxy URL as ProxySelector gives it (lower case), and
// whether the client can talk to such a proxy (http, https, socks5).
std::string ProxyScheme(std::string_view proxy_url);
bool SupportedProxyScheme(std::string_view scheme);

class ProxySelector {
 public:
  explicit ProxySelector(const ProxyConfig& cfg);

  // The proxy URL for a request to u, or "" to connect directly. Loopback
  // hosts and hosts listed in NO_PROXY go direct.
  Result<std::string> ProxyFor(const URL& u) const;

 private:
  struct Addr {
    int family = 0;  // AF_INET or AF_INET6 (IPv4 kept as mapped IPv6)
    unsigned char bytes[16] = {};
  };
  struct IPMatch {
    Addr ip;
    int prefix = -1;  // -1: the exact address (with port), else a CIDR
    std::string port;
  };
  struct DomainMatch {
    std::string suffix;  // ".example.com"
    std::string port;
    bool match_host;  // also the bare "example.com"
  };
  static bool ParseIP(const std::string& s, Addr& out);
  bool UseProxy(const URL& u) const;

  std::string http_, https_;
  bool cgi_ = false;
  bool all_direct_ = false;
  std::vector<IPMatch> ips_;
  std::vector<DomainMatch> domains_;
};

}  // namespace base::http
