#include "client/cmd/cli/request_body.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/log/log.h"

#include "tools/cmd/filepath.h"

namespace client::cmd::cli {

namespace {

// Closes the descriptor it was given, unless that is standard input.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd > 0) ::close(fd);
  }
};

base::Result<std::string> ReadAll(const base::Context& ctx, int fd, const std::string& name) {
  std::string body;
  char buf[65536];
  for (;;) {
    if (auto err = ctx.Err(); !err) return base::Fail(err.error());
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 200);  // wakes up to look at ctx
    if (ready < 0 && errno != EINTR) return base::Fail(tools::cmd::PathError("read", name, errno));
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return base::Fail(tools::cmd::PathError("read", name, errno));
    }
    if (n == 0) return body;
    if (body.size() + static_cast<size_t>(n) > kMaxRequestBody) {
      return base::Fail("read " + name + ": request body larger than " + std::to_string(kMaxRequestBody) + " bytes");
    }
    body.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

base::Result<std::string> ReadRequestBody(const base::Context& ctx, std::string_view value) {
  const bool from_stdin = value == "-" || value == "@-";
  if (!from_stdin && !value.starts_with('@')) return std::string(value);

  Descriptor d;
  std::string name = "/dev/stdin";
  if (from_stdin) {
    d.fd = 0;
  } else {
    name = std::string(value.substr(1));
    // Non-blocking, so that opening a pipe nobody writes to does not hang.
    d.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (d.fd < 0) return base::Fail(tools::cmd::PathError("open", name, errno));
  }
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return base::Fail(tools::cmd::PathError("stat", name, errno));
  const bool readable = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || (from_stdin && S_ISSOCK(st.st_mode));
  if (!readable) {
    if (S_ISDIR(st.st_mode)) return base::Fail(tools::cmd::PathError("read", name, EISDIR));
    return base::Fail("read " + name + ": not a regular file or a pipe");
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxRequestBody) {
    return base::Fail("read " + name + ": request body larger than " + std::to_string(kMaxRequestBody) + " bytes");
  }
  return ReadAll(ctx, d.fd, name);
}

bool ResolveData(const base::Context& ctx, std::string& data) {
  auto body = ReadRequestBody(ctx, data);
  if (!body) {
    base::log::Error("invalid data", {{"err", body.error()}});
    return false;
  }
  data = *std::move(body);
  return true;
}

}  // namespace client::cmd::cli
