// Copying file content.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/core/function.h"

namespace base::fs {

// Copies the rest of `in` (named `source` in errors) to `out` (`target`):
// in the kernel where the file systems allow it, else through a buffer.
// Each piece copied is counted on `on_copied`, when given. Ends early with
// the context's error when it is cancelled. Failures: "read <source>: ...",
// "write <target>: ..." (a full disk or quota). Neither file is closed.
base::Result<void> CopyFile(const base::Context& ctx, int in, const std::string& source, int out,
                            const std::string& target, const std::function<void(uint64_t)>& on_copied = {});

}  // namespace base::fs
