// Certificate and key pairs in PEM, as system-setting sections hold them.
#pragma once

#include <string_view>

#include "base/core/error.h"

namespace server::core::setting::system {

// Checks that the PEM texts hold a certificate and its private key:
// "failed to load x509 key pair: <reason>" or "failed to parse the
// certificate: <reason>". Neither text appears in an error.
base::Result<void> CheckX509KeyPair(std::string_view cert_pem, std::string_view key_pem);

}  // namespace server::core::setting::system
