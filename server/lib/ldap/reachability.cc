#include "server/lib/ldap/reachability.h"

#include <ldap.h>
#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

#include "server/lib/conv/conv.h"

namespace server::lib::ldap {
namespace {

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Handle = std::unique_ptr<LDAP, Unbind>;

// `LDAP Result Code -1 "Can't contact LDAP server"`, with the server's or
// the library's diagnostic after a colon when there is one.
base::Error ResultError(LDAP* ld, int rc) {
  std::string text = "LDAP Result Code " + std::to_string(rc) + " \"" + ldap_err2string(rc) + "\"";
  if (ld != nullptr) {
    char* diag = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag) == LDAP_OPT_SUCCESS && diag != nullptr) {
      if (*diag != '\0') text += std::string(": ") + diag;
      ldap_memfree(diag);
    }
  }
  return base::Error(std::move(text));
}

base::Result<Handle> Connect(const std::string& url, const config::LDAP& cfg, std::chrono::seconds timeout) {
  LDAP* raw = nullptr;
  if (int rc = ldap_initialize(&raw, url.c_str()); rc != LDAP_SUCCESS) {
    if (raw != nullptr) ldap_unbind_ext_s(raw, nullptr, nullptr);
    return base::Fail(ResultError(nullptr, rc));
  }
  Handle ld(raw);
  const int version = LDAP_VERSION3;
  ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  // The limit covers the TCP connection and the TLS handshake; it also
  // bounds the bind, so a server that accepts and never answers cannot
  // hold the check.
  timeval tv{static_cast<time_t>(timeout.count()), 0};
  ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &tv);
  ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &tv);
  if (cfg.Scheme == "ldaps") {
    const int require = cfg.SecureSkip ? LDAP_OPT_X_TLS_NEVER : LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &require);
    const int client = 0;
    if (int rc = ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &client); rc != LDAP_OPT_SUCCESS) {
      return base::Fail(ResultError(ld.get(), rc));
    }
  }
  if (int rc = ldap_connect(ld.get()); rc != LDAP_SUCCESS) return base::Fail(ResultError(ld.get(), rc));
  return ld;
}

base::Result<void> Bind(LDAP* ld, const std::string& dn, const config::Secret& password) {
  if (password.Empty()) return base::Fail("ldap: empty password not allowed by the client");
  berval cred;
  cred.bv_val = const_cast<char*>(password.String().data());
  cred.bv_len = password.String().size();
  int rc = ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return base::Fail(ResultError(ld, rc));
  return {};
}

}  // namespace

base::Result<void> CheckReachability(const config::LDAP& cfg, std::chrono::seconds timeout) {
  std::vector<Handle> conns;  // closed when they go out of scope, on every way out
  for (const std::string& host : cfg.Hosts) {
    const std::string url = cfg.Scheme + "://" + host + ":" + std::to_string(cfg.Port);
    auto ld = Connect(url, cfg, timeout);
    if (!ld) {
      return base::Fail(
          base::Wrap("cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance",
                     base::Wrap("failed to connect", ld.error())));
    }
    conns.push_back(std::move(*ld));
  }
  if (cfg.BindDN.empty()) return {};
  std::vector<base::Error> failures;
  for (Handle& ld : conns) {
    if (auto r = Bind(ld.get(), cfg.BindDN, cfg.BindPasswd); !r) {
      failures.push_back(base::Wrap(
          "cannot bind to the ldap server, use enabled=false when the ldap server is under maintenance", r.error()));
    }
  }
  if (auto joined = conv::Join(std::move(failures))) return base::Fail(*joined);
  return {};
}

}  // namespace server::lib::ldap
