#include "tools/config/tenvey.h"

#include "base/gotext/strconv.h"
#include "base/http/url.h"

namespace tools::config {

base::log::Value TENVEY::LogValue() const {
  return base::log::Value(base::log::Value::Group{
      {"clientID", ClientID},
      {"clientSecret", ClientSecret},
      {"tenantID", TenantID},
      {"loginEndpoint", login_endpoint},
      {"graphEndpoint", graph_endpoint},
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

namespace {

// Binds an endpoint through ParseEndpoint into the field `member`, named
// `field` in messages.
auto EndpointInto(std::string_view field, std::string TENVEY::*member) {
  return [field, member](base::env::Binder& b, std::string_view var, const base::env::Options& o, TENVEY& c) {
    b.BindWith(var, field, "string", o, [&out = c.*member](std::string_view text) -> std::optional<base::Error> {
      auto e = ParseEndpoint(text);
      if (!e) return e.error();
      out = std::move(*e);
      return std::nullopt;
    });
  };
}

}  // namespace

const std::vector<base::env::Setting<TENVEY>>& TENVEYSettings() {
  using base::env::Into;
  static const std::vector<base::env::Setting<TENVEY>> kTable{
      {.var = "TENVEY_CLIENT_ID",
       .required = true,
       .meaning = "the application (client) id",
       .bind = Into<TENVEY>("ClientID", &TENVEY::ClientID)},
      {.var = "TENVEY_CLIENT_SECRET",
       .required = true,
       .secret = true,
       .meaning = "the application's client secret",
       .bind = Into<TENVEY>("ClientSecret", &TENVEY::ClientSecret)},
      {.var = "TENVEY_TENANT_ID",
       .required = true,
       .meaning = "the tenant id",
       .bind = Into<TENVEY>("TenantID", &TENVEY::TenantID)},
      {.var = "TENVEY_LOGIN_ENDPOINT",
       .def = "https://login.microsoftonline.com",
       .meaning = "the base of the token URL",
       .bind = EndpointInto("LoginEndpoint", &TENVEY::login_endpoint)},
      {.var = "TENVEY_GRAPH_ENDPOINT",
       .def = "https://graph.microsoft.com",
       .meaning = "the base of the Microsoft Graph URL and scope",
       .bind = EndpointInto("GraphEndpoint", &TENVEY::graph_endpoint)},
  };
  return kTable;
}

base::Result<TENVEY> ReadTENVEY(const base::env::LookupFunc& lookup) {
  return base::env::ReadSettings(TENVEYSettings(), lookup);
}

}  // namespace tools::config
