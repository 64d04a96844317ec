// Hostile stand-ins for black-box tests: a loopback server whose answer to
// each request the test writes by hand (or never writes), and a FIFO whose
// reader waits for bytes that never come.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/http/testing.h"
#include "tests/support/temp_dir.h"

namespace tests::support {

using base::http::testing::HoldSilently;
using base::http::testing::RawServer;
using base::http::testing::WriteForever;

// A server on a free port of 127.0.0.1. Each connection's request head is
// recorded, then `answer` gets the request line ("GET /p/ping HTTP/1.1")
// and the connection, and writes what it likes; the connection is shut
// down when it returns. Connections are served side by side.
class Stage {
 public:
  using Answer = std::function<void(const std::string& line, int fd)>;

  explicit Stage(Answer answer)
      : server_(
            [this, answer = std::move(answer)](int fd) {
              const std::string head = RawServer::ReadHead(fd);
              const std::string line = head.substr(0, head.find("\r\n"));
              {
                std::lock_guard lock(mu_);
                heads_.push_back(head);
              }
              arrived_.notify_all();
              answer(line, fd);
              shutdown(fd, SHUT_RDWR);
            },
            "", true) {}

  int Port() const { return server_.Port(); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  // Waits until a request whose line starts with `prefix` has arrived;
  // false when `limit` passes first.
  bool WaitFor(const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, limit, [&] {
      for (const auto& h : heads_) {
        if (h.starts_with(prefix)) return true;
      }
      return false;
    });
  }
  // Every request head received so far, in order.
  std::vector<std::string> Heads() {
    std::lock_guard lock(mu_);
    return heads_;
  }

  // A whole answer with a length, after which the connection ends.
  static void Reply(int fd, int status, const std::string& body, const std::string& headers = "") {
    RawServer::WriteAll(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                                headers + "Content-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
  }
  // A chunked answer whose body goes on until the peer leaves, a chunk of
  // `chunk` bytes every `pause`.
  static void Endless(int fd, size_t chunk, std::chrono::milliseconds pause) {
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk);
    const std::string piece = std::string(size) + std::string(chunk, ' ') + "\r\n";
    if (pause.count() == 0) return WriteForever(fd, piece);
    for (;;) {
      if (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) return;
      std::this_thread::sleep_for(pause);
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::string> heads_;
  RawServer server_;  // last: its handlers use the members above
};

// A FIFO whose writing end the test opens once a reader has opened it, and
// holds without writing: the reader then waits in read for good.
class SilentFifo {
 public:
  SilentFifo() : dir_("silent-fifo") { mkfifo(Path().c_str(), 0600); }
  ~SilentFifo() {
    if (writer_ >= 0) close(writer_);
  }
  std::string Path() const { return dir_.Path("input"); }
  // Waits for a reader to open the FIFO; false when `limit` passes first.
  bool WaitForReader(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      writer_ = open(Path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer_ >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  ::support::TempDir dir_;
  int writer_ = -1;
};

}  // namespace tests::support
