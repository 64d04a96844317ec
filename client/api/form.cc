#include "client/api/form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/fs/errno.h"
#include "base/fs/own.h"
#include "base/fs/read.h"
#include "base/http/multipart.h"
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

// The content of an open regular file as it was when opened: exactly `size`
// bytes, read straight into the caller's buffer. A file that shrinks or
// grows while it is read fails, so no upload is ever silently cut or mixed.
class FileContent : public base::http::BodyReader {
 public:
  FileContent(int fd, const std::string& path, uint64_t size)
      : fd_(fd),
        path_(path),
        size_(size),
        progress_("upload " + BaseName(path), size, base::log::ProgressUnit::kBytes) {}

  base::Result<size_t> Read(char* buf, size_t n) override {
    if (n == 0) return 0;
    const uint64_t left = size_ - done_;
    // One byte more than is left tells a file that grew from one at its end.
    const size_t want = left < n ? static_cast<size_t>(left) + 1 : n;
    auto read = base::fs::ReadSome(fd_, buf, want, path_);
    if (!read) return base::Fail(read.error());
    const auto got = static_cast<ssize_t>(*read);
    if (got == 0 && left == 0) return 0;
    if (got == 0 || static_cast<uint64_t>(got) > left) return base::Fail(SizeChanged(path_, size_, done_, got == 0));
    done_ += static_cast<uint64_t>(got);
    progress_.Add(static_cast<uint64_t>(got));
    return static_cast<size_t>(got);
  }

 private:
  int fd_;
  const std::string& path_;
  uint64_t size_;
  uint64_t done_ = 0;
  base::log::Progress progress_;
};

}  // namespace

MultipartFormFunc FileForm(FileFormOptions options) {
  return [options = std::move(options)](base::http::MultipartWriter& w) -> base::Result<void> {
    const std::string& path = options.file_path;
    auto file = base::fs::OpenRegularFile(path);
    if (!file) return base::Fail(base::Wrap("failed to open file", file.error()));
    auto st = base::fs::Stat(file->Get(), path);
    if (!st) return base::Fail(base::Wrap("failed to open file", st.error()));
    for (const auto& [name, value] : options.fields) {
      if (options.skip_empty && value.empty()) continue;
      if (auto r = w.WriteField(name, value); !r) {
        return base::Fail(base::Wrap("failed to write " + name + " field", r.error()));
      }
    }
    auto part = w.CreateFormFile("file", BaseName(path));
    if (!part) return base::Fail(base::Wrap("failed to create form file", part.error()));
    // The file goes into the part as it was opened, read by whoever takes
    // the form's bytes: no copy through a buffer of the form's own.
    FileContent content(file->Get(), path, static_cast<uint64_t>(st->st_size));
    if (auto r = (*part)->WriteFrom(content); !r)
      return base::Fail(base::Wrap("failed to copy file content", r.error()));
    return {};
  };
}

base::Result<void> CheckFormFile(const std::string& path) {
  auto file = base::fs::OpenRegularFile(path);
  if (!file) return base::Fail(base::Wrap("failed to open file", file.error()));
  return {};
}

}  // namespace client::api
