#include "client/api/form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "base/fs/errno.h"
#include "base/fs/read.h"
#include "base/log/progress.h"

namespace client::api {

namespace {

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "read <path>: file shrank while it was uploaded (...)", in the form of
// the read errors beside it.
base::Error SizeChanged(const std::string& path, uint64_t size, uint64_t done, bool shrank) {
  const std::string how = shrank
                              ? "file shrank while it was uploaded (ended after " + std::to_string(done) + " of " +
                                    std::to_string(size) + " bytes)"
                              : "file grew while it was uploaded (larger than its " + std::to_string(size) + " bytes)";
  return base::Error("read " + path + ": " + how);
}

}  // namespace

MultipartFormFunc FileForm(FileFormOptions options) {
  return [options = std::move(options)](base::http::MultipartWriter& w) -> base::Result<void> {
    const std::string& path = options.file_path;
    auto file = base::fs::OpenRegularFile(path);
    if (!file) return base::Fail(base::Wrap("failed to open file", file.error()));
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) {
      return base::Fail(base::Wrap("failed to open file", base::fs::PathError("stat", path, errno)));
    }
    for (const auto& [name, value] : options.fields) {
      if (options.skip_empty && value.empty()) continue;
      if (auto r = w.WriteField(name, value); !r) {
        return base::Fail(base::Wrap("failed to write " + name + " field", r.error()));
      }
    }
    auto part = w.CreateFormFile("file", BaseName(path));
    if (!part) return base::Fail(base::Wrap("failed to create form file", part.error()));
    // The form carries the file as it was opened: a file that shrinks or
    // grows while it is read is a failure, never a silently cut or mixed
    // upload.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    constexpr size_t kPiece = 256 * 1024;
    std::unique_ptr<char[]> buf(new char[kPiece]);
    base::log::Progress progress("upload " + BaseName(path), size, base::log::ProgressUnit::kBytes);
    uint64_t done = 0;
    for (;;) {
      // One byte more than is left tells a file that grew from one at its end.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, size - done + 1));
      ssize_t n = ::read(file->get(), buf.get(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(base::Wrap("failed to copy file content", base::fs::PathError("read", path, errno)));
      if (n == 0 && done == size) return {};
      if (n == 0 || done + static_cast<uint64_t>(n) > size) {
        return base::Fail(base::Wrap("failed to copy file content", SizeChanged(path, size, done, n == 0)));
      }
      if (auto r = (*part)->Write(std::string_view(buf.get(), static_cast<size_t>(n))); !r) {
        return base::Fail(base::Wrap("failed to copy file content", r.error()));
      }
      done += static_cast<uint64_t>(n);
      progress.Add(static_cast<uint64_t>(n));
    }
  };
}

base::Result<void> CheckFormFile(const std::string& path) {
  auto file = base::fs::OpenRegularFile(path);
  if (!file) return base::Fail(base::Wrap("failed to open file", file.error()));
  return {};
}

}  // namespace client::api
