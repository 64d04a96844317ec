#include "base/http/client.h"

#include <curl/curl.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "base/gotext/strconv.h"
#include "base/http/transfer.h"
#include "base/http/url.h"

namespace base::http {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  if (sub == parent) return true;
  return sub.size() > parent.size() && sub.ends_with(parent) && sub[sub.size() - parent.size() - 1] == '.';
}

// Go's refererForURL: the previous URL without user information, never
// from https to http.
std::string RefererFor(const std::string& last, const URL& last_u, const URL& next_u) {
  if (last_u.scheme == "https" && next_u.scheme == "http") return "";
  return ReplaceUserInfo(last, "");
}

}  // namespace

struct Client::Impl {
  Options options;
  ProxySelector proxies;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  std::mutex mu;
  std::vector<std::unique_ptr<Lane>> idle;

  explicit Impl(Options o)
      : options(std::move(o)), proxies(options.proxy ? *options.proxy : ProxyConfigFromEnvironment()) {
    if (!options.ca_file) {
      const char* f = std::getenv("SSL_CERT_FILE");
      if (f != nullptr && *f != '\0') options.ca_file = f;
    }
    if (options.max_idle_conns_per_host <= 0) {
      options.max_idle_conns_per_host = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 1;
    }
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Impl() {
    idle.clear();
    curl_share_cleanup(share);
  }

  static void Lock(CURL*, curl_lock_data d, curl_lock_access, void* p) {
    static_cast<Impl*>(p)->share_locks[static_cast<size_t>(d) % CURL_LOCK_DATA_LAST].lock();
  }
  static void Unlock(CURL*, curl_lock_data d, void* p) {
    static_cast<Impl*>(p)->share_locks[static_cast<size_t>(d) % CURL_LOCK_DATA_LAST].unlock();
  }

  // Connections live in a lane's multi handle; a lane serves one request at
  // a time, so concurrent requests take lanes of their own.
  std::unique_ptr<Lane> Acquire() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        auto l = std::move(idle.back());
        idle.pop_back();
        return l;
      }
    }
    return std::make_unique<Lane>(options, share);
  }
  void Release(std::unique_ptr<Lane> l) {
    std::lock_guard lock(mu);
    if (static_cast<int>(idle.size()) < options.max_idle_conns_per_host) idle.push_back(std::move(l));
  }
};

Client::Client(Options options) {
  GlobalInit();
  impl_ = std::make_unique<Impl>(std::move(options));
}

Client::~Client() = default;

void Client::CloseIdleConnections() const {
  std::vector<std::unique_ptr<Lane>> closing;
  {
    std::lock_guard lock(impl_->mu);
    closing.swap(impl_->idle);
  }
}

Result<Response> Client::Do(const Request& req) const {
  Result<Response> resp;
  if (impl_->options.timeout <= Duration::zero()) {
    resp = Send(req, nullptr);
  } else {
    Request limited = req;
    limited.ctx = Context::WithTimeout(req.ctx, impl_->options.timeout);
    resp = Send(limited, &req.ctx);
  }
  if (resp && resp->body_error && !req.partial_body) return Fail(AnswerError(std::move(*resp)));
  return resp;
}

Result<Response> Client::Send(const Request& req, const Context* caller) const {
  const Options& o = impl_->options;
  auto fail = [&](const std::string& url, ErrorKind kind, std::string text, std::optional<Error> cause = {},
                  std::optional<Response> resp = {}) -> Result<Response> {
    return Fail(NewTransportError(req.method, url, kind, text, std::move(cause), std::move(resp)));
  };
  if (req.method.empty() || !std::all_of(req.method.begin(), req.method.end(), IsTokenChar)) {
    return fail(req.url, ErrorKind::kMalformed, "net/http: invalid method " + Quote(req.method));
  }
  for (const auto& [k, v] : req.headers.Entries()) {
    if (!ValidHeaderName(k))
      return fail(req.url, ErrorKind::kInvalidHeader, "net/http: invalid header field name " + Quote(k));
    if (!ValidHeaderValue(v)) {
      return fail(req.url, ErrorKind::kInvalidHeader, "net/http: invalid header field value for " + Quote(k));
    }
  }
  if (auto alive = req.ctx.Err(); !alive) return fail(req.url, ErrorKind::kOther, "", alive.error());
  if (o.unix_socket.size() >= sizeof(sockaddr_un::sun_path)) {
    // libcurl would report it as a host it cannot resolve.
    return fail(req.url, ErrorKind::kMalformed,
                "dial unix " + o.unix_socket + ": socket path too long (" + std::to_string(o.unix_socket.size()) +
                    " bytes; the system allows at most " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) + ")");
  }

  Hop hop;
  hop.req = &req;
  hop.method = req.method;
  hop.url = req.url;
  hop.headers = req.headers;
  hop.with_body = static_cast<bool>(req.body);
  std::optional<URL> first;
  int redirects = 0;
  for (;;) {
    auto u = ParseURL(hop.url);
    if (!u) return fail(hop.url, ErrorKind::kMalformed, "parse " + Quote(hop.url) + ": " + u.error().Text());
    if (u->scheme != "http" && u->scheme != "https") {
      return fail(hop.url, ErrorKind::kScheme, "unsupported protocol scheme " + Quote(u->scheme));
    }
    if (u->host.empty()) return fail(hop.url, ErrorKind::kMalformed, "http: no Host in request URL");
    if (!first) first = *u;
    hop.host = u->host;
    hop.port = u->PortOrDefault();
    hop.proxy.clear();
    if (o.unix_socket.empty()) {
      auto p = impl_->proxies.ProxyFor(*u);
      if (!p) return fail(hop.url, ErrorKind::kOther, p.error().Text());
      if (auto scheme = ProxyScheme(*p); !p->empty() && !SupportedProxyScheme(scheme)) {
        return fail(hop.url, ErrorKind::kScheme, "unsupported proxy scheme " + Quote(scheme));
      }
      hop.proxy = *p;
    }

    auto lane = impl_->Acquire();
    auto got = RunTransfer(*lane, o, hop);
    impl_->Release(std::move(lane));
    if (!got) {
      if (caller != nullptr && req.ctx.Done() && !caller->Done()) {
        // The client's own limit ended the request, not the caller.
        return fail(hop.url, ErrorKind::kOther, "",
                    Error::Wrapping("context deadline exceeded (Client.Timeout exceeded while awaiting headers)",
                                    kErrDeadlineExceeded));
      }
      return fail(hop.url, got.error().kind, got.error().text, got.error().cause);
    }
    Response& resp = *got;

    // Go's redirectBehavior.
    int s = resp.status;
    if (s != 301 && s != 302 && s != 303 && s != 307 && s != 308) return std::move(resp);
    std::string loc = resp.headers.Get("Location");
    if (loc.empty()) return std::move(resp);
    std::string next_method = hop.method;
    bool include_body = s == 307 || s == 308;
    if (!include_body && hop.method != "GET" && hop.method != "HEAD") next_method = "GET";
    auto next_url = ResolveReference(hop.url, loc);
    if (!next_url) {
      return fail(hop.url, ErrorKind::kOther,
                  "failed to parse Location header " + Quote(loc) + ": " + next_url.error().Text());
    }
    if (req.check_redirect) {
      if (auto allowed = req.check_redirect(*next_url); !allowed) {
        // The target is named without its user information: it came from
        // the server and may hold what the caller never meant to show.
        return fail(MaskUserInfo(*next_url), ErrorKind::kRedirects, allowed.error().Text(), allowed.error(),
                    std::move(resp));
      }
    }
    if (++redirects >= o.max_redirects) {
      return fail(loc, ErrorKind::kRedirects, "stopped after " + std::to_string(o.max_redirects) + " redirects",
                  std::nullopt, std::move(resp));
    }
    auto nu = ParseURL(*next_url);
    Headers next_headers;
    for (const auto& [k, v] : req.headers.Entries()) {
      // Credentials go only to the first host and its subdomains.
      bool sensitive = k == "Authorization" || k == "Www-Authenticate" || k == "Cookie" || k == "Cookie2";
      if (sensitive && (!nu || !IsDomainOrSubdomain(nu->host, first->host))) continue;
      next_headers.Add(k, v);
    }
    if (nu) {
      std::string ref = req.headers.Get("Referer");
      if (ref.empty()) ref = RefererFor(hop.url, *u, *nu);
      if (!ref.empty()) next_headers.Set("Referer", ref);
    }
    hop.method = next_method;
    hop.url = *next_url;
    hop.headers = std::move(next_headers);
    hop.with_body = include_body && req.body;
  }
}

}  // namespace base::http
