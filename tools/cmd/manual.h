// Manual page material shared by the four tools.
#pragma once

#include <vector>

#include "base/clidoc/manual.h"

namespace tools::cmd {

// `own` followed by the variables every tool's HTTP client follows.
inline std::vector<base::clidoc::EnvVar> WithCommonVariables(std::vector<base::clidoc::EnvVar> own) {
  own.push_back({"HTTPS_PROXY, HTTP_PROXY, NO_PROXY", "",
                 "the proxy settings (the lower-case forms too); loopback hosts are never proxied"});
  own.push_back({"SSL_CERT_FILE", "", "a PEM file of trusted certification authorities, in place of the system's"});
  return own;
}

}  // namespace tools::cmd
