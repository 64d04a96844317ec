/*
 * Takes one code before clearing the thread's queue, since clearing first would lose the cause,
 * then formats it.
 */
#include "server/lib/vaultine/sslerror.h"

#include <openssl/err.h>

#include <string>

namespace server::lib::vaultine {

base::Error SslError(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return base::Error(std::string(fallback));
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return base::Error(buf);
}

}  // namespace server::lib::vaultine
