/*
 * Defines the client's settings as a table and reads a Client record from it. Each row names an
 * environment variable, its default and meaning, and the field it is bound to; Read hands the
 * table and a lookup function to the shared settings reader. LogValue gives the same record as a
 * log group, in which the password type hides its text. Adding a setting usually touches the
 * record, the table and the log form together.
 */
#include "client/config/config.h"

#include "client/config/settings.h"

namespace client::config {

// The passwords are passed as Secret values, not as strings, which is what makes them appear as
// "***". Calling String() on them here would put the plain text into the log. The user names are
// logged as they are.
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

// The table is a function-local static, built on first use, so callers may keep the reference.
// Rows without a default leave their text empty when the variable is unset. The "int32" given for
// Port and RetryMax is the type name shown in parse errors. UseJsonFormat has no row, so reading
// the environment leaves it false. The MORVA_ENV row has no binding and fills no field of the
// record; it is there to be listed.
const std::vector<base::env::Setting<Client>>& Settings() {
  using base::env::Into;
  // One variable a row, in field order.
  static const std::vector<base::env::Setting<Client>> kTable{
      {.var = "API_SCHEME",
       .def = "http",
       .meaning = "the URL scheme of the server",
       .bind = Into<Client>("Scheme", &Client::Scheme)},
      {.var = "API_HOST",
       .def = "localhost",
       .meaning = "the server's host name or address",
       .bind = Into<Client>("Host", &Client::Host)},
      {.var = "API_PORT",
       .def = "18080",
       .meaning = "the server's TCP port",
       .bind = Into<Client>("Port", &Client::Port, "int32")},
      {.var = "API_SECURE_SKIP",
       .def = "false",
       .meaning = "skip the verification of the server's TLS certificate",
       .bind = Into<Client>("SecureSkip", &Client::SecureSkip)},
      {.var = "API_BASIC_AUTH_USER",
       .meaning = "the user name for HTTP Basic authentication",
       .bind = Into<Client>("BasicAuthUser", &Client::BasicAuthUser)},
      {.var = "API_BASIC_AUTH_PASSWORD",
       .secret = true,
       .meaning = "the password for HTTP Basic authentication",
       .bind = Into<Client>("BasicAuthPasswd", &Client::BasicAuthPasswd)},
      {.var = "API_ACCOUNT_AUTH_USER",
       .meaning = "the user name for login by account",
       .bind = Into<Client>("AccountAuthUser", &Client::AccountAuthUser)},
      {.var = "API_ACCOUNT_AUTH_PASSWORD",
       .secret = true,
       .meaning = "the password for login by account",
       .bind = Into<Client>("AccountAuthPasswd", &Client::AccountAuthPasswd)},
      {.var = "API_LDAP_AUTH_USER",
       .meaning = "the user name for login by LDAP user",
       .bind = Into<Client>("LDAPAuthUser", &Client::LDAPAuthUser)},
      {.var = "API_LDAP_AUTH_PASSWORD",
       .secret = true,
       .meaning = "the password for login by LDAP user",
       .bind = Into<Client>("LDAPAuthPasswd", &Client::LDAPAuthPasswd)},
      {.var = "CLIENT_RETRY_WAIT_MIN",
       .def = "1s",
       .meaning = "the shortest wait between attempts of a request",
       .bind = Into<Client>("RetryWaitMin", &Client::RetryWaitMin)},
      {.var = "CLIENT_RETRY_WAIT_MAX",
       .def = "30s",
       .meaning = "the longest computed wait between attempts",
       .bind = Into<Client>("RetryWaitMax", &Client::RetryWaitMax)},
      {.var = "CLIENT_RETRY_MAX",
       .def = "4",
       .meaning = "the number of retries after the first attempt",
       .bind = Into<Client>("RetryMax", &Client::RetryMax, "int32")},
      {.var = "MORVA_ENV", .meaning = "dev: development mode (changes nothing in the client's own requests)"},
  };
  return kTable;
}

// A variable set to the empty text counts as unset here: an empty API_PORT still gives 18080.
base::Result<Client> Read(const base::env::LookupFunc& lookup) { return base::env::ReadSettings(Settings(), lookup); }

}  // namespace client::config
