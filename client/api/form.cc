#include "client/api/form.h"

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

MultipartFormFunc FileForm(FileFormOptions options) {
  return [options = std::move(options)](base::http::MultipartWriter& w) -> base::Result<void> {
    const std::string& path = options.file_path;
    auto file = base::fs::OpenRegularFile(path);
    if (!file) return base::Fail(base::Wrap("failed to open file", file.error()));
    for (const auto& [name, value] : options.fields) {
      if (options.skip_empty && value.empty()) continue;
      if (auto r = w.WriteField(name, value); !r) {
        return base::Fail(base::Wrap("failed to write " + name + " field", r.error()));
      }
    }
    auto part = w.CreateFormFile("file", BaseName(path));
    if (!part) return base::Fail(base::Wrap("failed to create form file", part.error()));
    constexpr size_t kPiece = 256 * 1024;
    std::unique_ptr<char[]> buf(new char[kPiece]);
    struct stat st {};
    const uint64_t size = ::fstat(file->get(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    base::log::Progress progress("upload " + BaseName(path), size, base::log::ProgressUnit::kBytes);
    for (;;) {
      ssize_t n = ::read(file->get(), buf.get(), kPiece);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Fail(base::Wrap("failed to copy file content", base::fs::PathError("read", path, errno)));
      if (n == 0) return {};
      if (auto r = (*part)->Write(std::string_view(buf.get(), static_cast<size_t>(n))); !r) {
        return base::Fail(base::Wrap("failed to copy file content", r.error()));
      }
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
