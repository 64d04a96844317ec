// Whether the LDAP servers of a configuration can be reached and bound to,
// from here, before a section naming them is accepted.
#pragma once

#include "base/core/chrono.h"
#include "base/core/context.h"
#include "base/core/error.h"
#include "server/config/ldap.h"

namespace server::lib::ldap {

inline constexpr std::chrono::seconds kConnectTimeout{5};

// Connects to "scheme://host:port" for each host in turn (TLS for "ldaps",
// verification skipped only with SecureSkip), each within kConnectTimeout.
// The first host that cannot be reached fails the check:
//   "cannot connect to ldap servers, use enabled=false when ldap servers are
//    under maintenance: failed to connect: <error>".
// With a BindDN, binds on every connection (an empty password is refused
// without asking the server) and joins one
//   "cannot bind to the ldap server, use enabled=false when the ldap server
//    is under maintenance: <error>"
// per failed bind. Every connection is closed on every way out. The limit
// covers the connection and the TLS handshake of ldaps together, and each
// bind; ctx ends any of these waits at once.
base::Result<void> CheckReachability(const config::LDAP& cfg, std::chrono::seconds timeout = kConnectTimeout,
                                     const base::Context& ctx = base::Context::Background());

}  // namespace server::lib::ldap
