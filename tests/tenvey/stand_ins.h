// Stand-ins for the services tenvey talks to, on loopback: the token
// endpoint and Graph (plain or TLS with a certificate made by openssl), and a
// forwarding proxy that tunnels CONNECT requests and records them.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/http/testing.h"

namespace tests::tenvey {

// What an endpoint received.
struct Received {
  std::string method, target, content_type, authorization, body;
};

// One endpoint: records each request and answers with the chosen status and
// body.
class Endpoint {
 public:
  Endpoint() : srv_() { Serve(); }
  Endpoint(const std::string& cert, const std::string& key) : srv_(cert, key) { Serve(); }

  void Answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    status_ = status;
    body_ = std::move(body);
  }
  std::vector<Received> Got() {
    std::lock_guard lock(mu_);
    return got_;
  }
  int Port() const { return srv_.Port(); }

 private:
  void Serve() {
    auto handler = [this](const httplib::Request& r, httplib::Response& w) {
      std::lock_guard lock(mu_);
      got_.push_back(
          {r.method, r.target, r.get_header_value("Content-Type"), r.get_header_value("Authorization"), r.body});
      w.status = status_;
      w.set_content(body_, "application/json");
    };
    srv_->Post(".*", handler);
    srv_->Get(".*", handler);
    srv_.Start();
  }

  std::mutex mu_;
  std::vector<Received> got_;
  int status_ = 200;
  std::string body_;
  // Declared last: it stops (joining the handlers) before the members the
  // handler uses are destroyed.
  base::http::testing::TestServer srv_;
};

// A key and a certificate for the given subject alternative names, made by
// openssl in a fresh directory that lives as long as this object.
class TestCertificate {
 public:
  explicit TestCertificate(const std::string& san) {
    char tmpl[] = "/tmp/tenvey_test.XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Key() + " -out " + Cert() +
                      " -days 1 -subj /CN=tenvey-test -addext subjectAltName=" + san + " 2>/dev/null";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  ~TestCertificate() { std::filesystem::remove_all(dir_); }
  bool Ok() const { return ok_; }
  std::string Cert() const { return dir_ + "/cert.pem"; }
  std::string Key() const { return dir_ + "/key.pem"; }

 private:
  std::string dir_;
  bool ok_ = false;
};

// A forwarding proxy: CONNECT host:port opens a tunnel to 127.0.0.1:port,
// whatever the host, so that names the test made up reach the stand-ins.
// Every request line is recorded. Anything but CONNECT is refused.
class TunnelProxy {
 public:
  TunnelProxy() : server_([this](int c) { Serve(c); }, "", true) {}
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  using RawServer = base::http::testing::RawServer;

  void Serve(int c) {
    std::string head = RawServer::ReadHead(c);
    std::string line = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lock(mu_);
      lines_.push_back(line);
    }
    // "CONNECT host:port HTTP/1.1"
    size_t sp1 = line.find(' '), sp2 = line.rfind(' '), colon = line.rfind(':', sp2);
    if (line.rfind("CONNECT ", 0) != 0 || colon == std::string::npos || colon < sp1) {
      RawServer::WriteAll(c, "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    int port = std::atoi(line.substr(colon + 1, sp2 - colon - 1).c_str());
    int up = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(up);
      RawServer::WriteAll(c, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    RawServer::WriteAll(c, "HTTP/1.1 200 Connection established\r\n\r\n");
    pollfd fds[2] = {{c, POLLIN, 0}, {up, POLLIN, 0}};
    char buf[16384];
    for (bool open = true; open;) {
      if (poll(fds, 2, -1) < 0) break;
      for (int i = 0; i < 2 && open; ++i) {
        if (fds[i].revents == 0) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          open = false;
        } else {
          RawServer::WriteAll(fds[1 - i].fd, std::string(buf, static_cast<size_t>(n)));
        }
      }
    }
    close(up);
  }

  std::mutex mu_;
  std::vector<std::string> lines_;
  RawServer server_;  // declared last: it stops before the members it uses
};

}  // namespace tests::tenvey
