// Retrying system calls a signal interrupted.
#pragma once

#include <cerrno>

namespace base::fs {

// Calls `call` (a system call returning a negative value and setting errno
// on failure) again for as long as it fails with EINTR; its last result.
template <typename Call>
auto RetryEintr(Call call) -> decltype(call()) {
  for (;;) {
    auto r = call();
    if (!(r < 0 && errno == EINTR)) return r;
  }
}

}  // namespace base::fs
