// Test servers for HTTP client tests: cpp-httplib on 127.0.0.1 (plain or
// TLS), and a raw listener for misbehaving peers and unix sockets. Include
// from tests only.
#pragma once

// The same switches the packaged library was built with.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace base::http::testing {

// Runs an httplib server (plain, or TLS with the given PEM files) on a free
// port of 127.0.0.1 until destroyed.
class TestServer {
 public:
  TestServer() : server_(std::make_unique<httplib::Server>()) {}
  TestServer(const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())), tls_(true) {}
  ~TestServer() { Stop(); }

  httplib::Server& operator*() { return *server_; }
  httplib::Server* operator->() { return server_.get(); }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WarmUp();
  }
  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  int Port() const { return port_; }
  std::string URL(const std::string& path = "/") const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // One request of an unknown method, which the server refuses before any
  // handler runs. The library builds its table of request methods on the
  // first request line it reads; after this answer every later request is
  // ordered after that (for ThreadSanitizer too, which cannot see the
  // library's own guard of the table, as the library is not instrumented).
  void WarmUp() {
    httplib::Client c(URL(""));
    c.enable_server_certificate_verification(false);
    httplib::Request req;
    req.method = "WARM-UP";
    req.path = "/";
    httplib::Response res;
    httplib::Error err;
    c.send(req, res, err);
  }

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port that nothing listens on (it was free a moment ago).
inline int ClosedPort() {
  TestServer srv;
  srv.Start();
  return srv.Port();
}

// A TCP socket bound to a free port of 127.0.0.1, not yet listening.
inline int BindLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Accepts connections on a TCP port of 127.0.0.1 (or on a unix socket) and
// hands each to `serve` on the listener's thread; the handler owns nothing,
// the fd is closed after it returns. With `concurrent`, each connection is
// served on a thread of its own, so that a handler may hold its connection
// (a tunnel) while others arrive; the server's end shuts them all down.
class RawServer {
 public:
  explicit RawServer(std::function<void(int fd)> serve, const std::string& unix_path = "", bool concurrent = false)
      : serve_(std::move(serve)), concurrent_(concurrent) {
    if (unix_path.empty()) {
      fd_ = BindLoopback(port_);
    } else {
      fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      unix_path.copy(a.sun_path, sizeof a.sun_path - 1);
      unlink(unix_path.c_str());
      bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        if (stopping_) {
          close(c);
          return;
        }
        if (concurrent_) {
          conns_.push_back(c);
          workers_.emplace_back([this, c] { serve_(c); });
          continue;
        }
        serve_(c);
        close(c);
      }
    });
  }
  ~RawServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    // The listener has ended: the connections are all known.
    for (int c : conns_) shutdown(c, SHUT_RDWR);
    for (auto& w : workers_) w.join();
    for (int c : conns_) close(c);
  }
  int Port() const { return port_; }

  // Reads one request head (up to the blank line).
  static std::string ReadHead(int fd) {
    std::string got;
    char c;
    while (got.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) got += c;
    return got;
  }
  static void WriteAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      // A peer that went away ends the write, not the test (no SIGPIPE).
      ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

 private:
  std::function<void(int)> serve_;
  bool concurrent_ = false;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A loopback port whose listener never accepts and whose queue is full: a
// connection attempt to it hangs (its SYNs are dropped) as towards a host
// that has gone away, until the caller gives up.
class FullListener {
 public:
  FullListener() {
    fd_ = BindLoopback(port_);
    listen(fd_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    for (int i = 0; i < 4; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(c);
    }
  }
  ~FullListener() {
    for (int c : fillers_) close(c);
    close(fd_);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// Writes `data` again and again until the peer goes away (no SIGPIPE).
inline void WriteForever(int fd, const std::string& data) {
  for (;;) {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
}

// Holds the connection without answering until the peer goes away or the
// server shuts it down.
inline void HoldSilently(int fd) {
  char buf[4096];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace base::http::testing
