// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding) decoded
// by the rules of Go's encoding/base64, which wrote the stored values, so
// that a corrupt value fails at the offset the server itself reports:
// carriage returns and line feeds anywhere are skipped, anything else out
// of place is an error naming the offending input offset. OpenSSL's decoder accepts and
// rejects different inputs, so this one is our own.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace server::lib::vaultine {

// One line of padded Base64, no line breaks.
std::string EncodeBase64(std::string_view data);

// Fails with "illegal base64 data at input byte N".
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace server::lib::vaultine
