// The connection part of the server's LDAP configuration: what the
// reachability check of an LDAP setting section needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/config/secret.h"

namespace server::config {

struct LDAP {
  bool Enabled = false;
  std::string Scheme;
  std::vector<std::string> Hosts;
  int64_t Port = 0;
  bool SecureSkip = false;
  std::string BindDN;
  Secret BindPasswd;
  int64_t ClientPoolSize = 0;
};

}  // namespace server::config
