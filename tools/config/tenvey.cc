#include "tools/config/tenvey.h"

#include "base/gotext/strconv.h"
#include "base/http/url.h"

namespace tools::config {

base::log::Value TENVEY::LogValue() const {
  return base::log::Value(base::log::Value::Group{
      {"clientID", ClientID},
      {"clientSecret", ClientSecret},
      {"tenantID", TenantID},
      {"loginEndpoint", LoginEndpoint},
      {"graphEndpoint", GraphEndpoint},
  });
}

base::Result<std::string> ParseEndpoint(std::string_view text) {
  std::string url(text);
  while (url.ends_with('/')) url.pop_back();
  auto invalid = [&](std::string_view why) {
    return base::Fail(base::Quote(base::http::MaskPassword(text, "***")) + " " + std::string(why));
  };
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return invalid("contains a space or a control character");
    if (c == '?' || c == '#') return invalid("has a query or a fragment");
  }
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return invalid("is not an absolute URL");
  const size_t start = scheme_end + 3;
  const std::string authority = url.substr(start, url.find('/', start) - start);
  if (authority.find('@') != std::string::npos) return invalid("has user information");
  auto u = base::http::ParseURL(url);
  if (!u) return invalid("is not a URL: " + u.error().Text());
  if (authority.empty() || u->host.empty()) return invalid("has no host");
  if (u->scheme == "https") return url;
  if (u->scheme == "http" && base::http::IsLoopbackHost(u->host)) return url;
  return invalid("is not an https URL (plain http only to a loopback host)");
}

base::Result<TENVEY> ReadTENVEY(const base::env::LookupFunc& lookup) {
  TENVEY c;
  base::env::Binder b(lookup);
  b.Bind("TENVEY_CLIENT_ID", "ClientID", c.ClientID, {.required = true});
  b.Bind("TENVEY_CLIENT_SECRET", "ClientSecret", c.ClientSecret, {.required = true, .type = "config.Secret"});
  b.Bind("TENVEY_TENANT_ID", "TenantID", c.TenantID, {.required = true});
  auto endpoint = [](std::string& out) {
    return [&out](std::string_view text) -> std::optional<base::Error> {
      auto e = ParseEndpoint(text);
      if (!e) return e.error();
      out = std::move(*e);
      return std::nullopt;
    };
  };
  b.BindWith("TENVEY_LOGIN_ENDPOINT", "LoginEndpoint", "string", {.def = "https://login.microsoftonline.com"},
             endpoint(c.LoginEndpoint));
  b.BindWith("TENVEY_GRAPH_ENDPOINT", "GraphEndpoint", "string", {.def = "https://graph.microsoft.com"},
             endpoint(c.GraphEndpoint));
  if (auto r = b.Finish(); !r) return base::Fail(r.error());
  return c;
}

}  // namespace tools::config
