// libFuzzer target of the answer path: the client asks a stand-in server on
// a unix socket, which sends the input's bytes as its whole answer and hangs
// up. The first byte chooses how the rest is framed:
//   0  sent as it is: any bytes end in an answer or an error, and an
//      answer never holds more than the cap;
//   1  the body of an answer with a Content-Length,
//   2  the same body gzip-compressed,
//   3  the same body in chunks whose sizes the body's own bytes pick:
//      the answer holds exactly the body, or its first cap bytes and the
//      error "answer larger than N bytes".
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/http/client.h"

namespace {

constexpr int64_t kCap = 512;

std::mutex answer_mu;
std::string answer;  // what the server sends next

std::string ReadHead(int fd) {
  std::string got;
  char c;
  while (got.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) got += c;
  return got;
}

// Listens on a fresh unix socket and serves `answer` to every connection.
std::string StartServer() {
  std::string path = "/tmp/morva-answer-fuzz-" + std::to_string(getpid()) + ".sock";
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path.copy(a.sun_path, sizeof a.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) std::abort();
  std::thread([fd] {
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      ReadHead(c);
      std::string out;
      {
        std::lock_guard lock(answer_mu);
        out = answer;
      }
      size_t off = 0;
      while (off < out.size()) {
        ssize_t n = send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      shutdown(c, SHUT_RDWR);
      close(c);
    }
  }).detach();
  return path;
}

std::string Gzip(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Chunked(const std::string& body) {
  std::string out;
  size_t off = 0;
  while (off < body.size()) {
    size_t n = std::min(body.size() - off, size_t{1} + static_cast<unsigned char>(body[off]) % 64);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size + body.substr(off, n) + "\r\n";
    off += n;
  }
  return out + "0\r\n\r\n";
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string socket_path = StartServer();
  if (size == 0) return 0;
  const int mode = data[0] % 4;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string wire;
  switch (mode) {
    case 0:
      wire = body;
      break;
    case 1:
      wire = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      break;
    case 2: {
      const std::string gz = Gzip(body);
      wire =
          "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n\r\n" + gz;
      break;
    }
    default:
      wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body);
  }
  {
    std::lock_guard lock(answer_mu);
    answer = wire;
  }

  base::http::Options o;
  o.proxy = base::http::ProxyConfig{};
  o.unix_socket = socket_path;
  o.max_answer_size = kCap;
  o.max_redirects = 3;  // an input that redirects to itself is served again: a few hops show the path
  base::http::Client client(o);
  base::http::Request req;
  req.url = "http://fuzz.localhost/";
  auto got = client.Do(req);

  if (got) {
    Check(got->body.size() <= static_cast<size_t>(kCap), "an answer holds at most the cap");
    const bool over = got->body_error && got->body_error->Text() == "answer larger than 512 bytes";
    if (over) Check(got->body.size() == static_cast<size_t>(kCap), "an answer over the cap keeps the cap's bytes");
  }
  if (mode == 0) return 0;
  Check(got.has_value(), "a well-framed answer is an answer");
  Check(got->status == 200, "a well-framed answer keeps its status");
  if (body.size() <= static_cast<size_t>(kCap)) {
    Check(!got->body_error, "a well-framed answer within the cap reads whole");
    Check(got->body == body, "a well-framed answer within the cap is its body");
  } else {
    Check(got->body_error && got->body_error->Text() == "answer larger than 512 bytes",
          "a well-framed answer over the cap ends in the cap's error");
    Check(got->body == body.substr(0, kCap), "a well-framed answer over the cap keeps its first bytes");
  }
  return 0;
}
