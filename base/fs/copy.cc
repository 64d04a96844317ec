/*
 * Copies in two stages: copy_file_range moves pieces inside the kernel, and a read and write loop
 * takes over if the first such call is not supported. Both loops check the context before each
 * piece.
 */
#include "base/fs/copy.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "base/fs/eintr.h"
#include "base/fs/errno.h"
#include "base/fs/fd.h"

namespace base::fs {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// The most copy_file_range moves at once, so that a cancelled run stops soon.
constexpr size_t kCopyChunk = 64 << 20;

}  // namespace

base::Result<void> CopyFile(const base::Context& ctx, int in, const std::string& source, int out,
                            const std::string& target, const std::function<void(uint64_t)>& on_copied) {
  bool copied_any = false;
  for (;;) {
    if (auto ok = ctx.Err(); !ok) return ok;
    // Null offsets make the kernel use and advance the positions of both files, so each call
    // continues where the last ended.
    const ssize_t n = RetryEintr([&] { return ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0); });
    if (n > 0) {
      copied_any = true;
      if (on_copied) on_copied(static_cast<uint64_t>(n));
      continue;
    }
    if (n == 0) return {};
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    // Falling back is allowed only before the first piece; later the same errno is reported as a
    // failure.
    if (unsupported && !copied_any) break;
    // These errors come from the receiving side, so the message names the target.
    const bool write_side = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    return base::Fail(PathError(write_side ? "write" : "read", write_side ? target : source, errno));
  }
  std::vector<char> buf(kBufferSize);
  for (;;) {
    if (auto ok = ctx.Err(); !ok) return ok;
    auto n = ReadSome(in, buf.data(), buf.size(), source);
    if (!n) return base::Fail(n.error());
    if (*n == 0) return {};
    if (auto ok = WriteAll(out, std::string_view(buf.data(), *n), target); !ok) return ok;
    if (on_copied) on_copied(*n);
  }
}

}  // namespace base::fs
