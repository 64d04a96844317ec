#include "base/program/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/fs/eintr.h"
#include "base/fs/errno.h"
#include "base/fs/fd.h"

namespace base::program {

namespace {

// Writes to one descriptor and keeps the errno of the first write that
// failed. It has no put area, so every character reaches Put under the
// lock: streams written from several threads stay whole, as with stdio.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer(int fd, std::string path, bool buffered)
      : fd_(fd), path_(std::move(path)), buffered_(buffered), by_line_(buffered && ::isatty(fd) == 1) {}
  ~DescriptorBuffer() override { sync(); }

  std::optional<Error> Failure() {
    std::lock_guard lock(mu_);
    if (errno_ == 0) return std::nullopt;
    return fs::PathError("write", path_, errno_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    const char ch = traits_type::to_char_type(c);
    return Put(std::string_view(&ch, 1)) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return Put(std::string_view(s, static_cast<size_t>(n))) ? n : 0;
  }
  int sync() override {
    std::lock_guard lock(mu_);
    return Flush() ? 0 : -1;
  }

 private:
  static constexpr size_t kSize = BUFSIZ;

  bool Put(std::string_view data) {
    std::lock_guard lock(mu_);
    if (!buffered_) return WriteOut(data);
    if (pending_.size() + data.size() > kSize) {
      if (!Flush()) return false;
      if (data.size() >= kSize) return WriteOut(data);
    }
    pending_.append(data);
    if (by_line_ && data.find('\n') != std::string_view::npos) return Flush();
    return true;
  }

  bool Flush() {
    if (pending_.empty()) return true;
    const bool ok = WriteOut(pending_);
    pending_.clear();
    return ok;
  }

  bool WriteOut(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = base::fs::RetryEintr([&] { return ::write(fd_, data.data(), data.size()); });
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      const int err = n == 0 ? EIO : errno;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        // A descriptor left non-blocking by whoever shares it: wait for room.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      base::EndIfBrokenStandardPipe(err);
      if (errno_ == 0) errno_ = err;
      return false;
    }
    return true;
  }

  const int fd_;
  const std::string path_;
  const bool buffered_;
  const bool by_line_;
  std::mutex mu_;
  std::string pending_;
  int errno_ = 0;
};

}  // namespace

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is fd: the lower ones are open by now.
    // Not close-on-exec, as standard descriptors are not.
    base::fs::Fd null = base::fs::OpenDevNull(fd == 0 ? O_WRONLY : O_RDONLY);
    if (null.Get() == fd) {
      null.Release();  // the standard descriptor now
    } else if (null.Valid()) {
      ::dup2(null.Get(), fd);
    }
  }
}

StandardStreams::StandardStreams()
    : out_(std::cout.rdbuf(new DescriptorBuffer(STDOUT_FILENO, "/dev/stdout", true))),
      err_(std::cerr.rdbuf(new DescriptorBuffer(STDERR_FILENO, "/dev/stderr", false))) {}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  delete std::cout.rdbuf(out_);
  delete std::cerr.rdbuf(err_);
}

std::optional<Error> WriteFailure(std::ostream& stream) {
  stream.flush();
  if (auto* held = dynamic_cast<DescriptorBuffer*>(stream.rdbuf())) return held->Failure();
  if (!stream) return Error("write error");
  return std::nullopt;
}

}  // namespace base::program
