// libFuzzer target of the answer path. The client dials a unix socket whose
// connect is taken over here: its descriptor becomes one end of a socket
// pair that already holds the input's bytes, the other end shut for writing,
// so the client reads them as the whole answer and then the end of the
// stream, with no server thread or listening socket per input. The first
// byte chooses how the rest is framed:
//   0  sent as it is: any bytes end in an answer or an error, and an
//      answer never holds more than the cap;
//   1  the body of an answer with a Content-Length,
//   2  the same body gzip-compressed,
//   3  the same body in chunks whose sizes the body's own bytes pick:
//      the answer holds exactly the body, or its first cap bytes and the
//      error "answer larger than N bytes".
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/http/client.h"

namespace {

constexpr int64_t kCap = 512;
constexpr char kSocketPath[] = "/morva-answer-fuzz.sock";  // never created: connect is taken over

std::string wire;       // what every dial of kSocketPath reads
std::vector<int> fars;  // the far ends handed out for the current input

// Fills a fresh socket pair with the answer. The far end stays open (so the
// request the client writes has somewhere to go) but sends nothing more.
int Prepare(int* far) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
  int size = static_cast<int>(wire.size()) + 65536;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  size_t off = 0;
  while (off < wire.size()) {
    ssize_t n = send(sv[1], wire.data() + off, wire.size() - off, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    off += static_cast<size_t>(n);
  }
  shutdown(sv[1], SHUT_WR);
  fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  *far = sv[1];
  return sv[0];
}

}  // namespace

// Dialling kSocketPath hands over a socket holding the answer in place of a
// connection (a redirect to the same place reads it again); every other
// connect goes to the system.
extern "C" int connect(int fd, const sockaddr* addr, socklen_t len) {
  const auto* un = reinterpret_cast<const sockaddr_un*>(addr);
  if (addr && addr->sa_family == AF_UNIX && std::strcmp(un->sun_path, kSocketPath) == 0) {
    int far = -1;
    const int near = Prepare(&far);
    fars.push_back(far);
    const int ok = dup2(near, fd);
    close(near);
    return ok < 0 ? -1 : 0;
  }
  return static_cast<int>(syscall(SYS_connect, fd, addr, len));
}

namespace {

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
  if (size == 0) return 0;
  const int mode = data[0] % 4;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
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

  // One client for every input, as a program keeps one: a connection kept
  // from the previous input is found dead (its far end is closed) and dialled
  // again, so each input still reads only its own bytes.
  static const base::http::Client client([] {
    base::http::Options o;
    o.proxy = base::http::ProxyConfig{};
    o.unix_socket = kSocketPath;
    o.max_answer_size = kCap;
    o.max_redirects = 3;  // an input that redirects to itself is read again: a few hops show the path
    return o;
  }());
  base::http::Request req;
  req.url = "http://fuzz.localhost/";
  req.partial_body = true;
  auto got = client.Do(req);
  for (int far : fars) close(far);
  fars.clear();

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
