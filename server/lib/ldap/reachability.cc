#include "server/lib/ldap/reachability.h"

#include <fcntl.h>
#include <ldap.h>
#include <netdb.h>
#include <openldap.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fs/errno.h"
#include "server/lib/conv/conv.h"

namespace server::lib::ldap {
namespace {

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Handle = std::unique_ptr<LDAP, Unbind>;

// `LDAP Result Code -1 "Can't contact LDAP server"`, with the server's or
// the library's diagnostic after a colon when there is one.
base::Error ResultError(LDAP* ld, int rc) {
  std::string text = "LDAP Result Code " + std::to_string(rc) + " \"" + ldap_err2string(rc) + "\"";
  if (ld != nullptr) {
    char* diag = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag) == LDAP_OPT_SUCCESS && diag != nullptr) {
      if (*diag != '\0') text += std::string(": ") + diag;
      ldap_memfree(diag);
    }
  }
  return base::Error(std::move(text));
}

using Clock = std::chrono::steady_clock;

// How often a wait looks at its context.
constexpr std::chrono::milliseconds kPoll{50};

// "Can't contact LDAP server" with what kept it out of reach.
base::Error Unreachable(const std::string& why) {
  return base::Error(ResultError(nullptr, LDAP_SERVER_DOWN).Text() + ": " + why);
}

// A TCP connection to host:port, the first address that answers within the
// time left before `deadline`; the wait also ends when ctx does.
base::Result<int> Dial(const std::string& host, int port, Clock::time_point deadline, const base::Context& ctx) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    return base::Fail(Unreachable("lookup " + host + ": " + gai_strerror(rc)));
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
  std::string last = "no address";
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = "socket: " + base::fs::ErrnoText(errno);
      continue;
    }
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    while (rc != 0 && errno == EINPROGRESS) {
      if (auto alive = ctx.Err(); !alive) {
        close(fd);
        return base::Fail(Unreachable(alive.error().Text()));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        close(fd);
        return base::Fail(Unreachable("connect: i/o timeout"));
      }
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(std::min(left, kPoll).count())) > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        rc = err == 0 ? 0 : -1;
        errno = err;
      }
    }
    if (rc == 0) {
      // Blocking from here: libldap reads and writes it as its own.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    last = "connect: " + base::fs::ErrnoText(errno);
    close(fd);
  }
  return base::Fail(Unreachable(last));
}

// Runs `step`, a blocking exchange of libldap on the connection fd. Should
// `deadline` pass or ctx end first, the connection's reading side is shut
// down under it, so the step ends at once with an error; the returned reason then says which
// ("" when the step ended by itself).
template <class Step>
std::string Guarded(int fd, Clock::time_point deadline, const base::Context& ctx, Step step) {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  std::string reason;
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    while (!finished) {
      if (auto alive = ctx.Err(); !alive) {
        reason = alive.error().Text();
      } else if (Clock::now() >= deadline) {
        reason = "i/o timeout";
      } else {
        cv.wait_until(lock, std::min(deadline, Clock::now() + kPoll));
        continue;
      }
      // Reading only: the step's read ends at once, and a write of libldap
      // afterwards (a TLS alert, the unbind) still has a way out.
      shutdown(fd, SHUT_RD);
      return;
    }
  });
  step();
  {
    std::lock_guard lock(mu);
    finished = true;
  }
  cv.notify_all();
  watchdog.join();
  return reason;
}

// The connection and, for "ldaps", its TLS handshake, all within `timeout`
// and ended early by ctx. The socket is made here and handed to libldap, so
// that no step of libldap's own can wait without bound.
base::Result<Handle> Connect(const std::string& host, const config::LDAP& cfg, std::chrono::seconds timeout,
                             const base::Context& ctx) {
  const std::string url = cfg.Scheme + "://" + host + ":" + std::to_string(cfg.Port);
  {
    // Checks the URL (its scheme included) before anything goes out.
    LDAP* probe = nullptr;
    const int rc = ldap_initialize(&probe, url.c_str());
    if (probe != nullptr) ldap_unbind_ext_s(probe, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) return base::Fail(ResultError(nullptr, rc));
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  auto fd = Dial(host, cfg.Port, deadline, ctx);
  if (!fd) return base::Fail(fd.error());
  LDAP* raw = nullptr;
  if (int rc = ldap_init_fd(*fd, LDAP_PROTO_TCP, url.c_str(), &raw); rc != LDAP_SUCCESS) {
    close(*fd);
    if (raw != nullptr) ldap_unbind_ext_s(raw, nullptr, nullptr);
    return base::Fail(ResultError(nullptr, rc));
  }
  Handle ld(raw);  // owns the socket from here
  const int version = LDAP_VERSION3;
  ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  if (cfg.Scheme == "ldaps") {
    const int require = cfg.SecureSkip ? LDAP_OPT_X_TLS_NEVER : LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &require);
    const int client = 0;
    if (int rc = ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &client); rc != LDAP_OPT_SUCCESS) {
      return base::Fail(ResultError(ld.get(), rc));
    }
    int rc = LDAP_SUCCESS;
    const std::string stopped = Guarded(*fd, deadline, ctx, [&] { rc = ldap_install_tls(ld.get()); });
    if (!stopped.empty()) return base::Fail(Unreachable("TLS handshake: " + stopped));
    if (rc != LDAP_SUCCESS) return base::Fail(ResultError(ld.get(), rc));
  }
  return ld;
}

base::Result<void> Bind(LDAP* ld, const std::string& dn, const config::Secret& password, std::chrono::seconds timeout,
                        const base::Context& ctx) {
  if (password.Empty()) return base::Fail("ldap: empty password not allowed by the client");
  berval cred;
  cred.bv_val = const_cast<char*>(password.String().data());
  cred.bv_len = password.String().size();
  // Bounded like the connection, so a server that accepts and never
  // answers cannot hold the check.
  int fd = -1;
  ldap_get_option(ld, LDAP_OPT_DESC, &fd);
  int rc = LDAP_SUCCESS;
  const std::string stopped = Guarded(fd, Clock::now() + timeout, ctx, [&] {
    rc = ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  });
  if (!stopped.empty()) return base::Fail(ResultError(nullptr, LDAP_SERVER_DOWN).Text() + ": bind: " + stopped);
  if (rc != LDAP_SUCCESS) return base::Fail(ResultError(ld, rc));
  return {};
}

}  // namespace

base::Result<void> CheckReachability(const config::LDAP& cfg, std::chrono::seconds timeout, const base::Context& ctx) {
  std::vector<Handle> conns;  // closed when they go out of scope, on every way out
  for (const std::string& host : cfg.Hosts) {
    auto ld = Connect(host, cfg, timeout, ctx);
    if (!ld) {
      return base::Fail(
          base::Wrap("cannot connect to ldap servers, use enabled=false when ldap servers are under maintenance",
                     base::Wrap("failed to connect", ld.error())));
    }
    conns.push_back(std::move(*ld));
  }
  if (cfg.BindDN.empty()) return {};
  std::vector<base::Error> failures;
  for (Handle& ld : conns) {
    if (auto r = Bind(ld.get(), cfg.BindDN, cfg.BindPasswd, timeout, ctx); !r) {
      failures.push_back(base::Wrap(
          "cannot bind to the ldap server, use enabled=false when the ldap server is under maintenance", r.error()));
    }
  }
  if (auto joined = conv::Join(std::move(failures))) return base::Fail(*joined);
  return {};
}

}  // namespace server::lib::ldap
