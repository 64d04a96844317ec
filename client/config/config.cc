#include "client/config/config.h"

namespace client::config {

base::log::Value Client::LogValue() const {
  return base::log::Value(base::log::Value::Group{
      {"scheme", Scheme},
      {"host", Host},
      {"port", Port},
      {"secureSkip", SecureSkip},
      {"basicAuthUser", BasicAuthUser},
      {"basicAuthPasswd", BasicAuthPasswd},
      {"accountAuthUser", AccountAuthUser},
      {"accountAuthPasswd", AccountAuthPasswd},
      {"ldapAuthUser", LDAPAuthUser},
      {"ldapAuthPasswd", LDAPAuthPasswd},
      {"retryWaitMin", RetryWaitMin},
      {"retryWaitMax", RetryWaitMax},
      {"retryMax", RetryMax},
      {"useJsonFormat", UseJsonFormat},
  });
}

base::Result<Client> Read(const base::env::LookupFunc& lookup) {
  Client c;
  base::env::Binder b(lookup);
  const base::env::Options secret{.type = "config.Secret"};
  b.Bind("API_SCHEME", "Scheme", c.Scheme, {.def = "http"});
  b.Bind("API_HOST", "Host", c.Host, {.def = "localhost"});
  b.Bind("API_PORT", "Port", c.Port, {.def = "18080", .type = "int32"});
  b.Bind("API_SECURE_SKIP", "SecureSkip", c.SecureSkip);
  b.Bind("API_BASIC_AUTH_USER", "BasicAuthUser", c.BasicAuthUser);
  b.Bind("API_BASIC_AUTH_PASSWORD", "BasicAuthPasswd", c.BasicAuthPasswd, secret);
  b.Bind("API_ACCOUNT_AUTH_USER", "AccountAuthUser", c.AccountAuthUser);
  b.Bind("API_ACCOUNT_AUTH_PASSWORD", "AccountAuthPasswd", c.AccountAuthPasswd, secret);
  b.Bind("API_LDAP_AUTH_USER", "LDAPAuthUser", c.LDAPAuthUser);
  b.Bind("API_LDAP_AUTH_PASSWORD", "LDAPAuthPasswd", c.LDAPAuthPasswd, secret);
  b.Bind("CLIENT_RETRY_WAIT_MIN", "RetryWaitMin", c.RetryWaitMin, {.def = "1s"});
  b.Bind("CLIENT_RETRY_WAIT_MAX", "RetryWaitMax", c.RetryWaitMax, {.def = "30s"});
  b.Bind("CLIENT_RETRY_MAX", "RetryMax", c.RetryMax, {.def = "4", .type = "int32"});
  if (auto r = b.Finish(); !r) return base::Fail(r.error());
  return c;
}

}  // namespace client::config
