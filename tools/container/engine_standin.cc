/*
 * Answers a small part of the Docker Engine's HTTP API from containers held in memory. Both
 * listeners end in Respond, which records the request and builds the answer: ListenUnix parses
 * HTTP by hand in Serve, with a thread per connection, while ListenTLS leaves parsing and TLS to
 * httplib. Impl::mu guards the containers, the recorded requests and the connection lists. Stop
 * ends both listeners and joins their threads before what they use is freed, and the destructor
 * calls it.
 */
#include "tools/container/engine_standin.h"

#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

namespace tools::container::testing {
namespace {

// Turns %XX into the byte it names, so "a%2Fb" gives "a/b". A '%' with fewer than two characters
// after it is copied as it stands.
std::string PathUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Compares only the numbers after the dot, as integers: 1.44 is newer than 1.43, and 1.9 is older
// because 9 < 43. Without a dot, npos + 1 wraps to 0 and the whole text is read.
bool VersionNewer(const std::string& a, const std::string& b) {
  auto minor = [](const std::string& v) { return std::atoi(v.c_str() + (v.find('.') + 1)); };
  return minor(a) > minor(b);
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

}  // namespace

struct EngineStandin::Impl {
  std::string api_version;
  // Guards containers, requests, conns and conn_fds. It is not recursive, so code that holds it
  // must not call Respond or Requests.
  mutable std::mutex mu;
  std::map<std::string, StandinContainer> containers;
  std::vector<std::string> requests;

  // Unix socket server.
  int listen_fd = -1;
  std::string socket_path;
  std::thread acceptor;
  std::vector<std::thread> conns;
  // Descriptors stay listed after their Serve thread returns. Only Stop closes them, so a number
  // cannot be reused while Stop may still shut it down.
  std::vector<int> conn_fds;
  std::atomic<bool> stopping{false};

  // TLS server.
  std::unique_ptr<httplib::SSLServer> tls;
  std::thread tls_thread;

  // Answers requests on one connection until the peer closes it, an error occurs or Stop shuts it
  // down. It leaves fd open, since the closing belongs to Stop.
  void Serve(EngineStandin* self, int fd) {
    std::string buf;
    char chunk[4096];
    for (;;) {
      size_t end;
      // A head may arrive in pieces, or several at once: bytes after the blank line stay in buf,
      // and the next round looks there before it reads again.
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
      }
      const std::string head = buf.substr(0, end);
      buf.erase(0, end + 4);
      std::istringstream line(head.substr(0, head.find("\r\n")));
      std::string method, target;
      line >> method >> target;
      const Answer a = self->Respond(method, target);
      std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) + "\r\n";
      for (const auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
      // The length is that of the whole body even for HEAD, whose body is then left out.
      out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n";
      if (method != "HEAD") out += a.body;
      size_t off = 0;
      while (off < out.size()) {
        const ssize_t n = write(fd, out.data() + off, out.size() - off);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
      }
    }
  }
};

EngineStandin::EngineStandin(std::string api_version) : impl_(std::make_unique<Impl>()) {
  impl_->api_version = std::move(api_version);
}

EngineStandin::~EngineStandin() { Stop(); }

void EngineStandin::AddContainer(const std::string& name, StandinContainer c) {
  std::lock_guard lock(impl_->mu);
  impl_->containers[name] = std::move(c);
}

std::vector<std::string> EngineStandin::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

EngineStandin::Answer EngineStandin::Respond(const std::string& method, const std::string& target) {
  const std::string path = target.substr(0, target.find('?'));
  {
    // The lock ends with this block because the inspect branch below takes the same mutex again.
    std::lock_guard lock(impl_->mu);
    impl_->requests.push_back(method + " " + path);
  }
  Answer a;
  a.headers = {{"Api-Version", impl_->api_version},
               {"Docker-Experimental", "false"},
               {"Ostype", "linux"},
               {"Server", "Docker/24.0.7 (linux)"}};
  auto json_error = [&](int status, const std::string& message) {
    a.status = status;
    a.headers.emplace_back("Content-Type", "application/json");
    a.body = nlohmann::json{{"message", message}}.dump() + "\n";
    return a;
  };
  static const std::regex kPing(R"(^(?:/v([0-9]+\.[0-9]+))?/_ping$)");
  static const std::regex kInspect(R"(^(?:/v([0-9]+\.[0-9]+))?/containers/([^/]+)/json$)");
  std::smatch m;
  if (std::regex_match(path, m, kPing) && (method == "GET" || method == "HEAD")) {
    a.headers.emplace_back("Builder-Version", "2");
    a.headers.emplace_back("Cache-Control", "no-cache, no-store, must-revalidate");
    a.headers.emplace_back("Pragma", "no-cache");
    a.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    a.body = method == "HEAD" ? "" : "OK";
    return a;
  }
  // m is empty when the ping pattern did not match; a POST to /_ping leaves it filled and ends at
  // "page not found".
  if (m.empty() && std::regex_match(path, m, kInspect) && method == "GET") {
    if (m[1].matched && VersionNewer(m[1].str(), impl_->api_version)) {
      return json_error(
          400, "client version " + m[1].str() + " is too new. Maximum supported API version is " + impl_->api_version);
    }
    // Decoded only after the match, so an escaped slash stays inside the name instead of splitting
    // the path.
    const std::string name = PathUnescape(m[2].str());
    std::lock_guard lock(impl_->mu);
    for (const auto& [n, c] : impl_->containers) {
      if (n != name && c.id != name) continue;
      nlohmann::ordered_json body = {
          {"Id", c.id},
          {"Created", "2025-01-02T03:04:05.000000000Z"},
          {"Path", "/entrypoint.sh"},
          {"State", {{"Status", "running"}, {"Running", true}, {"Pid", 4242}}},
          {"Name", "/" + n},
          {"LogPath", c.log_path},
          {"HostConfig", {{"LogConfig", {{"Type", c.log_path.empty() ? "none" : "json-file"}, {"Config", {}}}}}},
      };
      a.headers.emplace_back("Content-Type", "application/json");
      a.body = body.dump() + "\n";
      return a;
    }
    return json_error(404, "No such container: " + name);
  }
  return json_error(404, "page not found");
}

void EngineStandin::ListenUnix(const std::string& path) {
  impl_->socket_path = path;
  impl_->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path.copy(a.sun_path, sizeof a.sun_path - 1);
  // A socket file left by an earlier run would make bind fail.
  unlink(path.c_str());
  if (bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(impl_->listen_fd, 16) != 0) {
    std::abort();  // a test set-up failure
  }
  // The listener keeps its own copy of the descriptor; Stop() wakes it with
  // shutdown() and closes the socket only after joining it.
  impl_->acceptor = std::thread([this, listen_fd = impl_->listen_fd] {
    for (;;) {
      const int c = accept(listen_fd, nullptr, nullptr);
      if (c < 0 || impl_->stopping) {
        if (c >= 0) close(c);
        return;
      }
      std::lock_guard lock(impl_->mu);
      impl_->conn_fds.push_back(c);
      impl_->conns.emplace_back([this, c] { impl_->Serve(this, c); });
    }
  });
}

int EngineStandin::ListenTLS(const std::string& cert, const std::string& key, const std::string& client_ca) {
  impl_->tls =
      std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str(), client_ca.empty() ? nullptr : client_ca.c_str());
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    std::string target = req.path;
    const Answer a = Respond(req.method, target);
    res.status = a.status;
    std::string type = "text/plain";
    for (const auto& [k, v] : a.headers) {
      // set_content writes Content-Type itself, so that header is kept out of set_header.
      if (k == "Content-Type") {
        type = v;
      } else {
        res.set_header(k, v);
      }
    }
    res.set_content(a.body, type.c_str());
  };
  impl_->tls->Get(".*", handler);
  const int port = impl_->tls->bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so it is already known; the wait below holds it
  // back until the server is running.
  impl_->tls_thread = std::thread([this] { impl_->tls->listen_after_bind(); });
  while (!impl_->tls->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

// May be called again or with no listener running: listen_fd and tls tell what is left to stop.
void EngineStandin::Stop() {
  if (impl_->listen_fd >= 0) {
    impl_->stopping = true;
    shutdown(impl_->listen_fd, SHUT_RDWR);
    impl_->acceptor.join();
    close(impl_->listen_fd);
    impl_->listen_fd = -1;
    // With the acceptor joined, no connection can be added any more. The threads are joined
    // outside the lock, because one may need mu in Respond before it can return.
    std::vector<std::thread> conns;
    {
      std::lock_guard lock(impl_->mu);
      // Wakes the threads blocked in read, which then get 0 and return.
      for (int fd : impl_->conn_fds) shutdown(fd, SHUT_RDWR);
      conns.swap(impl_->conns);
    }
    for (auto& t : conns) t.join();
    for (int fd : impl_->conn_fds) close(fd);
    impl_->conn_fds.clear();
    unlink(impl_->socket_path.c_str());
  }
  if (impl_->tls) {
    impl_->tls->stop();
    if (impl_->tls_thread.joinable()) impl_->tls_thread.join();
    impl_->tls.reset();
  }
}

bool MakeTestCertificates(const std::string& dir) {
  const std::string d = "'" + dir + "'";
  // set -e ends the script at the first failing command, so its exit status covers every step.
  // -nodes leaves the keys unencrypted, so nothing asks for a passphrase. The address needs its
  // own IP entry, since a DNS entry does not match a client that connects to 127.0.0.1.
  const std::string script =
      "set -e; cd " + d +
      "; openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 2 -subj /CN=test-ca"
      "; openssl req -newkey rsa:2048 -nodes -keyout server-key.pem -out server.csr -subj /CN=localhost"
      "; printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > server.ext"
      "; openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out server-cert.pem"
      " -days 2 -extfile server.ext"
      "; openssl req -newkey rsa:2048 -nodes -keyout key.pem -out client.csr -subj /CN=client"
      "; printf 'extendedKeyUsage=clientAuth\\n' > client.ext"
      "; openssl x509 -req -in client.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -out cert.pem"
      " -days 2 -extfile client.ext";
  const std::string cmd = "(" + script + ") >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The kernel completes connections into the backlog without an accept, so a client connects and
// sends, then waits for its answer. The path must be free: no old file is removed here, and bind
// fails on one.
int ListenSilently(const std::string& path) {
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 8) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  return s;
}

}  // namespace tools::container::testing
