#include "base/http/transfer.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/fs/errno.h"

namespace base::http {

namespace {

constexpr long kPollMs = 10;  // how often a waiting transfer looks at its context
// curl's receive buffer: large answers arrive in fewer, larger pieces.
constexpr long kReceiveBuffer = 512 * 1024;
// The most space taken ahead on the word of a Content-Length header; past
// it the body grows as it arrives.
constexpr size_t kMaxReserve = size_t{256} << 20;
// The most bytes the header of an answer may take, interim answers
// included: libcurl's own bound (MAX_HTTP_RESP_HEADER_SIZE), kept here too
// so that no build of it leaves the header unbounded.
constexpr size_t kMaxHeaderBytes = 300 * 1024;
// The longest header line libcurl takes (CURL_MAX_HTTP_HEADER); a longer
// one ends the transfer with CURLE_OUT_OF_MEMORY before any callback.
constexpr size_t kMaxHeaderLine = 100 * 1024;

std::string HeaderTooLarge() {
  return "net/http: server response headers exceeded " + std::to_string(kMaxHeaderBytes) + " bytes; aborted";
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct State {
  const Hop* hop = nullptr;
  const Options* options = nullptr;
  std::unique_ptr<BodyReader> body;
  int64_t body_sent = 0;
  std::optional<Error> body_err;  // the request body failed
  // kBody when the body's reader failed; kOther when it read other than
  // the length the request announced.
  ErrorKind body_kind = ErrorKind::kOther;
  std::optional<Error> sink_err;  // on_body refused the answer, or it passed the cap
  Response resp;
  bool in_headers = false;
  bool headers_done = false;
  size_t header_bytes = 0;
  std::optional<std::string> header_err;  // the header passed its bound
  bool cancelled = false;

  bool Cancelled() {
    if (!cancelled && hop->req->ctx.Done()) cancelled = true;
    return cancelled;
  }
};

size_t OnHeader(char* data, size_t size, size_t n, void* p) {
  auto* st = static_cast<State*>(p);
  std::string_view line(data, size * n);
  if (!st->headers_done) {
    st->header_bytes += line.size();
    if (st->header_bytes > kMaxHeaderBytes) {
      st->header_err = HeaderTooLarge();
      return 0;
    }
  }
  if (line.starts_with("HTTP/")) {
    // A new answer: an interim 1xx one is forgotten.
    st->resp.headers = Headers();
    st->resp.status = 0;
    st->in_headers = true;
    st->headers_done = false;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) st->resp.status = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  std::string t = TrimSpace(line);
  if (t.empty()) {
    st->in_headers = false;
    st->headers_done = st->resp.status >= 200 || st->resp.status == 0 ? true : false;
    return size * n;
  }
  if (!st->in_headers) return size * n;  // trailers
  if ((line[0] == ' ' || line[0] == '\t') && !st->resp.headers.Empty()) {
    // An obsolete folded line continues the previous value.
    Headers h;
    auto entries = st->resp.headers.Entries();
    entries.back().second += " " + t;
    for (auto& [k, v] : entries) h.Add(k, v);
    st->resp.headers = std::move(h);
    return size * n;
  }
  size_t colon = t.find(':');
  if (colon == std::string::npos) return size * n;
  st->resp.headers.Add(TrimSpace(t.substr(0, colon)), TrimSpace(t.substr(colon + 1)));
  return size * n;
}

bool IsRedirectStatus(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

size_t OnBody(char* data, size_t size, size_t n, void* p) {
  auto* st = static_cast<State*>(p);
  if (st->Cancelled()) return CURL_WRITEFUNC_ERROR;
  const Hop& hop = *st->hop;
  if (hop.discard_redirect_body && IsRedirectStatus(st->resp.status) && st->resp.headers.Has("Location")) {
    return size * n;
  }
  if (hop.req->on_body) {
    if (auto r = hop.req->on_body(std::string_view(data, size * n)); !r) {
      st->sink_err = r.error();
      return CURL_WRITEFUNC_ERROR;
    }
    return size * n;
  }
  std::string& body = st->resp.body;
  const int64_t cap = st->options->max_answer_size;
  unsigned long long room = kMaxReserve;
  if (cap > 0) room = std::min<unsigned long long>(room, static_cast<unsigned long long>(cap));
  if (body.empty()) {
    // Space for the whole answer at once when its length is announced.
    const std::string len = st->resp.headers.Get("Content-Length");
    char* end = nullptr;
    const unsigned long long want = len.empty() ? 0 : std::strtoull(len.c_str(), &end, 10);
    if (want > 0 && end && *end == '\0') body.reserve(static_cast<size_t>(std::min(want, room)));
  }
  if (cap > 0 && size * n > static_cast<uint64_t>(cap) - body.size()) {
    // What fits is kept, as a reader stopped at the limit would have it.
    body.append(data, static_cast<size_t>(cap) - body.size());
    st->sink_err = Error("answer larger than " + std::to_string(cap) + " bytes");
    return CURL_WRITEFUNC_ERROR;
  }
  body.append(data, size * n);
  return size * n;
}

size_t OnRead(char* buf, size_t size, size_t n, void* p) {
  auto* st = static_cast<State*>(p);
  if (st->Cancelled()) return CURL_READFUNC_ABORT;
  auto got = st->body->Read(buf, size * n);
  if (!got) {
    st->body_err = got.error();
    st->body_kind = ErrorKind::kBody;
    return CURL_READFUNC_ABORT;
  }
  st->body_sent += static_cast<int64_t>(*got);
  const auto& len = st->hop->req->content_length;
  if (len && st->hop->with_body && ((*got == 0 && st->body_sent < *len) || st->body_sent > *len)) {
    st->body_err =
        Error("http: ContentLength=" + std::to_string(*len) + " with Body length " + std::to_string(st->body_sent));
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

int OnProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<State*>(p)->Cancelled() ? 1 : 0;
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

std::string InfoString(CURL* e, CURLINFO what) {
  char* s = nullptr;
  if (curl_easy_getinfo(e, what, &s) != CURLE_OK || s == nullptr) return "";
  return s;
}

long InfoLong(CURL* e, CURLINFO what) {
  long v = 0;
  curl_easy_getinfo(e, what, &v);
  return v;
}

// Go's texts for the failures it shares with curl.
HopFailure MapFailure(CURL* e, CURLcode rc, const Options& o, const Hop& hop, const char* errbuf) {
  std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
  long os_errno = InfoLong(e, CURLINFO_OS_ERRNO);
  std::string remote =
      JoinHostPort(InfoString(e, CURLINFO_PRIMARY_IP), std::to_string(InfoLong(e, CURLINFO_PRIMARY_PORT)));
  if (InfoString(e, CURLINFO_PRIMARY_IP).empty()) remote = JoinHostPort(hop.host, hop.port);
  std::string local = JoinHostPort(InfoString(e, CURLINFO_LOCAL_IP), std::to_string(InfoLong(e, CURLINFO_LOCAL_PORT)));
  const bool unix_sock = !o.unix_socket.empty();
  std::string net = unix_sock ? "unix" : "tcp";
  std::string dial_addr = unix_sock ? o.unix_socket : remote;
  std::string proxy_prefix = hop.proxy.empty() ? "" : "proxyconnect tcp: ";
  auto io_text = [&](const char* op) {
    std::string addrs = unix_sock ? "->" + o.unix_socket : local + "->" + remote;
    return std::string(op) + " " + net + " " + addrs + ": " + op + ": " + fs::ErrnoText(static_cast<int>(os_errno));
  };
  if (!hop.proxy.empty()) {
    // A tunnel the proxy would not open: curl tells only that it failed.
    const long connect_code = InfoLong(e, CURLINFO_HTTP_CONNECTCODE);
    if (connect_code == 407) {
      return {ErrorKind::kOther,
              "proxyconnect: the proxy asks for authentication (status 407 Proxy Authentication Required)"};
    }
    if (connect_code != 0 && (connect_code < 200 || connect_code > 299)) {
      return {ErrorKind::kOther,
              "proxyconnect: the proxy answered CONNECT with status " + std::to_string(connect_code)};
    }
  }
  if (detail.starts_with("Too large response headers")) return {ErrorKind::kOther, HeaderTooLarge()};
  switch (rc) {
    case CURLE_OUT_OF_MEMORY:
      // What libcurl reports for a header line past its limit.
      return {ErrorKind::kOther, "net/http: server response header line longer than " + std::to_string(kMaxHeaderLine) +
                                     " bytes; aborted"};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {ErrorKind::kOther, "dial tcp: lookup " + hop.host + ": no such host"};
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {ErrorKind::kOther, "proxyconnect tcp: dial tcp: lookup proxy: no such host"};
    case CURLE_COULDNT_CONNECT:
      return {ErrorKind::kOther, proxy_prefix + "dial " + net + " " + dial_addr + ": connect: " +
                                     fs::ErrnoText(static_cast<int>(os_errno != 0 ? os_errno : ECONNREFUSED))};
    case CURLE_OPERATION_TIMEDOUT:
      return {ErrorKind::kOther, proxy_prefix + "dial " + net + " " + dial_addr + ": i/o timeout"};
    case CURLE_GOT_NOTHING:
      return {ErrorKind::kOther, "EOF"};
    case CURLE_PARTIAL_FILE:
      return {ErrorKind::kOther, "unexpected EOF"};
    case CURLE_RECV_ERROR:
      return {ErrorKind::kOther, os_errno != 0 ? io_text("read") : "EOF"};
    case CURLE_SEND_ERROR:
      return {ErrorKind::kOther, os_errno != 0 ? io_text("write") : "EOF"};
    case CURLE_PEER_FAILED_VERIFICATION: {
      long v = InfoLong(e, CURLINFO_SSL_VERIFYRESULT);
      std::string why;
      switch (v) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
          why = "x509: certificate signed by unknown authority";
          break;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
          why = "x509: certificate has expired or is not yet valid";
          break;
        case X509_V_OK:
          why = "x509: certificate is not valid for " + hop.host;
          break;
        default:
          why = "x509: " + detail;
      }
      return {ErrorKind::kCertificate, "tls: failed to verify certificate: " + why};
    }
    case CURLE_SSL_CONNECT_ERROR:
      if (detail.find("wrong version number") != std::string::npos) {
        return {ErrorKind::kOther, "tls: first record does not look like a TLS handshake"};
      }
      return {ErrorKind::kOther, "remote error: tls: handshake failure (" + detail + ")"};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {ErrorKind::kOther, "net/http: HTTP/1.x transport connection broken: malformed HTTP response"};
    case CURLE_URL_MALFORMAT:
      return {ErrorKind::kMalformed, "invalid URL: " + detail};
    default:
      return {ErrorKind::kOther, detail};
  }
}

// The error reading an answer's body after its header arrived.
Error BodyFailure(CURLcode rc, const char* errbuf) {
  switch (rc) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return Error("unexpected EOF");
    case CURLE_BAD_CONTENT_ENCODING:
      return Error("gzip: invalid header");
    default:
      return Error(errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc));
  }
}

void SetMethod(CURL* e, const Hop& hop) {
  const std::string& m = hop.method;
  if (hop.with_body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    const auto& len = hop.req->content_length;
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(len ? *len : -1));
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    return;
  }
  if (m == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (m == "POST" || m == "PUT" || m == "PATCH") {
    // An empty body with "Content-Length: 0", as Go sends for these methods.
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (m != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
}

// The header lines to send. curl adds "Accept: */*", "Expect:
// 100-continue" and a form Content-Type of its own; Go sends none of them,
// so they are switched off unless the caller set them.
std::unique_ptr<curl_slist, SlistDeleter> HeaderList(const Hop& hop) {
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const auto& [k, v] : hop.headers.Entries()) {
    if (k == "Content-Length" || k == "Transfer-Encoding" || k == "Host" || k == "Trailer") continue;
    // "Name;" is curl's way of sending a header with an empty value.
    add(v.empty() ? k + ";" : k + ": " + v);
  }
  if (!hop.headers.Has("Accept")) add("Accept:");
  if (!hop.headers.Has("Expect")) add("Expect:");
  if (!hop.headers.Has("Content-Type")) add("Content-Type:");
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

long Millis(Duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

}  // namespace

Lane::Lane(const Options& o, CURLSH* s) : share(s) {
  multi = curl_multi_init();
  int per_host = std::max(1, o.max_idle_conns_per_host);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(std::max(1, o.max_idle_conns / per_host)));
}

Lane::~Lane() {
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
}

namespace {

// Sets every option of one hop on the lane's handle. Returns the header
// list, which must outlive the transfer.
std::unique_ptr<curl_slist, SlistDeleter> Configure(Lane& lane, const Options& o, const Hop& hop, State& st,
                                                    char* errbuf, bool gzip) {
  CURL* e = lane.easy;
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SHARE, lane.share);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, hop.proxy.c_str());
  if (!o.unix_socket.empty()) curl_easy_setopt(e, CURLOPT_UNIX_SOCKET_PATH, o.unix_socket.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(o.connect_timeout));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  long ka = std::max(1L, Millis(o.keep_alive) / 1000);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, ka);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, ka);
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, std::max(1L, Millis(o.idle_conn_timeout) / 1000));
  curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, Millis(o.expect_continue_timeout));
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, o.http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, o.insecure_skip_verify ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, o.insecure_skip_verify ? 0L : 2L);
  if (o.ca_file && !o.ca_file->empty()) curl_easy_setopt(e, CURLOPT_CAINFO, o.ca_file->c_str());
  if (!o.cert_file.empty()) curl_easy_setopt(e, CURLOPT_SSLCERT, o.cert_file.c_str());
  if (!o.key_file.empty()) curl_easy_setopt(e, CURLOPT_SSLKEY, o.key_file.c_str());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (gzip) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  SetMethod(e, hop);
  auto headers = HeaderList(hop);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &st);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &st);
  if (hop.with_body) {
    curl_easy_setopt(e, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &st);
    if (hop.req->upload_piece > 0) {
      curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(hop.req->upload_piece));
    }
  }
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &st);
  return headers;
}

// Drives the transfer on the calling thread until it ends or the request's
// context is cancelled (checked every kPollMs). Returns curl's result.
CURLcode Drive(Lane& lane, State& st, char* errbuf) {
  CURL* e = lane.easy;
  CURLcode rc = CURLE_OK;
  curl_multi_add_handle(lane.multi, e);
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(lane.multi, &running);
    if (mc != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      std::snprintf(errbuf, CURL_ERROR_SIZE, "%s", curl_multi_strerror(mc));
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(lane.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) rc = msg->data.result;
      }
      break;
    }
    if (st.Cancelled()) break;
    curl_multi_poll(lane.multi, nullptr, 0, kPollMs, nullptr);
  }
  curl_multi_remove_handle(lane.multi, e);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  return rc;
}

// Turns the ended transfer into the answer or the hop's failure.
std::expected<Response, HopFailure> Outcome(Lane& lane, const Options& o, const Hop& hop, State& st, CURLcode rc,
                                            const char* errbuf, bool gzip) {
  if (st.cancelled || hop.req->ctx.Done()) {
    auto alive = hop.req->ctx.Err();
    Error ce = alive ? kErrCanceled : alive.error();
    return std::unexpected(HopFailure{ErrorKind::kOther, ce.Text(), ce});
  }
  if (st.body_err) return std::unexpected(HopFailure{st.body_kind, st.body_err->Text(), *st.body_err});
  if (st.header_err) return std::unexpected(HopFailure{ErrorKind::kOther, *st.header_err});

  st.resp.method = hop.method;
  st.resp.url = hop.url;
  if (rc == CURLE_OK) {
    st.resp.status = static_cast<int>(InfoLong(lane.easy, CURLINFO_RESPONSE_CODE));
  } else if (st.sink_err || (st.headers_done && st.resp.status >= 200)) {
    st.resp.body_error = st.sink_err ? *st.sink_err : BodyFailure(rc, errbuf);
  } else {
    return std::unexpected(MapFailure(lane.easy, rc, o, hop, errbuf));
  }
  if (gzip && st.resp.headers.Get("Content-Encoding") == "gzip") {
    // Decoded for the caller, so the header no longer describes the body.
    st.resp.headers.Del("Content-Encoding");
    st.resp.headers.Del("Content-Length");
  }
  return std::move(st.resp);
}

}  // namespace

std::expected<Response, HopFailure> RunTransfer(Lane& lane, const Options& o, const Hop& hop) {
  if (lane.easy) curl_easy_cleanup(lane.easy);
  lane.easy = lane.multi ? curl_easy_init() : nullptr;
  if (!lane.multi || !lane.easy) return std::unexpected(HopFailure{ErrorKind::kOther, "out of memory"});
  State st;
  st.hop = &hop;
  st.options = &o;
  if (hop.with_body) {
    auto b = hop.req->body();
    if (!b) return std::unexpected(HopFailure{ErrorKind::kBody, b.error().Text(), b.error()});
    st.body = std::move(*b);
  }
  // Go asks for gzip and decodes it itself unless the caller chose an
  // encoding or a range.
  const bool gzip = !hop.headers.Has("Accept-Encoding") && !hop.headers.Has("Range") && hop.method != "HEAD";
  char errbuf[CURL_ERROR_SIZE] = {0};
  auto headers = Configure(lane, o, hop, st, errbuf, gzip);
  const CURLcode rc = Drive(lane, st, errbuf);
  return Outcome(lane, o, hop, st, rc, errbuf, gzip);
}

}  // namespace base::http
