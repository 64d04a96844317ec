#include "client/api/client.h"

#include <cctype>

#include "base/gotext/strconv.h"
#include "base/http/error.h"
#include "base/http/multipart.h"
#include "base/http/pipe.h"
#include "base/http/redirect.h"
#include "base/http/url.h"
#include "client/api/auth_provider.h"
#include "client/api/client_error.h"
#include "client/api/retryable.h"

namespace client::api {

namespace {

// The size of the pieces an upload is sent in (curl's send buffer).
constexpr int64_t kUploadPiece = 512 << 10;

// The answer to a request, or its failure: "failed to call do: ..." when no
// answer came, "failed to read response body: ..." when its body ended
// early, whatever its status. The request is logged once an answer came.
base::Result<base::http::Response> Answered(base::Result<base::http::Response> resp, const std::string& url,
                                            const std::string& method) {
  const base::Error* body = resp ? nullptr : base::http::BodyErrorOf(resp.error());
  if (!resp && body == nullptr) return base::Fail(base::Wrap("failed to call do", resp.error()));
  base::log::Debug("requested", {{"url", base::http::Redacted(url)}, {"method", method}});
  if (body != nullptr) return base::Fail(base::Wrap("failed to read response body", *body));
  return resp;
}

}  // namespace

base::Result<HTTPRequest> NewHTTPRequest(const base::Context& ctx, std::string method, std::string url,
                                         std::optional<std::string> body) {
  if (method.empty()) method = "GET";
  for (char c : method) {
    if (!base::http::IsTokenChar(c)) return base::Fail("net/http: invalid method " + base::Quote(method));
  }
  if (auto u = base::http::ParseURL(url); !u) return base::Fail("parse " + base::Quote(url) + ": " + u.error().Text());
  return HTTPRequest{ctx, std::move(method), std::move(url), std::move(body), std::nullopt};
}

Client::Client(std::shared_ptr<RetryableClient> raw, std::shared_ptr<AuthProvider> provider, config::Client cfg)
    : raw_(std::move(raw)), cfg_(std::move(cfg)), authProvider_(std::move(provider)) {}

std::string Client::GetURL(std::string_view path) const {
  return cfg_.Scheme + "://" + cfg_.Host + ":" + std::to_string(cfg_.Port) + base::http::EscapePath(path);
}

std::string Client::GetURLWithID(std::string_view before, std::string_view id, std::string_view after) const {
  std::string segment;
  if (id == "." || id == "..") {
    // Dot segments would be resolved away by the URL layer.
    for (size_t i = 0; i < id.size(); ++i) segment += "%2E";
  } else {
    segment = base::http::EscapePath(id);
    for (size_t pos = 0; (pos = segment.find('/', pos)) != std::string::npos;) segment.replace(pos, 1, "%2F");
  }
  return GetURL(before) + segment + base::http::EscapePath(after);
}

base::Result<std::string> Client::Send(const base::Context& ctx, std::string_view method, const std::string& url,
                                       std::optional<std::string> body, std::string_view build_error,
                                       std::string_view request_error) {
  auto req = NewHTTPRequest(ctx, std::string(method), url, std::move(body));
  if (!req) return base::Fail(base::Wrap(build_error, req.error()));
  auto answer = Request(*req);
  if (!answer) return base::Fail(base::Wrap(request_error, answer.error()));
  return answer;
}

base::Result<std::string> Client::Request(const HTTPRequest& req) { return Send(req, true); }

base::Result<std::string> Client::Authorization(const std::optional<std::string>& own) const {
  if (own) return *own;
  auto a = authProvider_->GetAuthorization();
  if (!a) {
    return base::Fail(
        base::Wrap("failed to set request headers", base::Wrap("failed to get authorization value", a.error())));
  }
  return a;
}

base::Result<std::string> Client::Send(const HTTPRequest& req, bool may_refresh) {
  auto authorization = Authorization(req.authorization);
  if (!authorization) return base::Fail(authorization.error());

  base::http::Request hreq;
  hreq.ctx = req.ctx;
  hreq.method = req.method;
  hreq.url = req.url;
  hreq.headers.Set("Authorization", *authorization);
  hreq.headers.Set("Content-Type", "application/json");
  if (req.body) hreq.body = base::http::BytesBody(*req.body);
  // The Authorization value, and the password or refresh token in the
  // bodies of the logins and refreshes, stay with the configured server.
  hreq.check_redirect = base::http::SameOriginOnly(hreq.url);

  auto resp = Answered(raw_->Do(hreq), req.url, req.method);
  if (!resp) return base::Fail(resp.error());

  // A request carrying its own Authorization value is never refreshed, and
  // a resent request is not refreshed again: one refresh per request.
  return handleResponse(*resp, may_refresh && !req.authorization, [&] { return Send(req, false); });
}

base::Result<std::string> Client::handleResponse(base::http::Response& resp, bool may_refresh,
                                                 const std::function<base::Result<std::string>()>& resend) {
  if (resp.status < 400) return std::move(resp.body);  // answers can be large: handed over, not copied
  if (resp.status == 401 && may_refresh && authProvider_->CanRefresh()) {
    if (auto r = authProvider_->Refresh(); !r) {
      base::log::Error("failed to refresh", {{"err", r.error()}});
      return base::Fail(NewClientError(401, ""));
    }
    return resend();
  }
  return base::Fail(NewClientErrorFromBody(resp.body, resp.status));
}

base::Result<std::string> Client::RequestMultipartStream(const base::Context& ctx, const std::string& method,
                                                         const std::string& url, const MultipartFormFunc& form) {
  return SendMultipart(ctx, method, url, form, true);
}

base::Result<std::string> Client::SendMultipart(const base::Context& ctx, const std::string& method,
                                                const std::string& url, const MultipartFormFunc& form,
                                                bool may_refresh) {
  const std::string boundary = base::http::RandomBoundary();
  auto auth = Authorization(std::nullopt);
  if (!auth) return base::Fail(auth.error());
  base::http::Request hreq;
  hreq.ctx = ctx;
  hreq.method = method;
  hreq.url = url;
  hreq.headers.Set("Authorization", *auth);
  hreq.headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
  hreq.check_redirect = base::http::SameOriginOnly(hreq.url);
  // The file of the form is read straight into curl's send buffer: large
  // pieces mean few reads, sends and polls.
  hreq.upload_piece = kUploadPiece;
  hreq.body = base::http::MultipartStreamBody(boundary, [form](base::http::MultipartWriter& w) -> base::Result<void> {
    auto r = form(w);
    if (!r) {
      if (r.error().Is(base::http::kErrClosedPipe)) {
        base::log::Debug("the pipe was closed while the length of the body was being determined; the error is ignored",
                         {{"err", r.error()}});
      } else {
        base::log::Error("failed to write multipart form", {{"err", r.error()}});
      }
    }
    // The failed form ends the body with this error: the transfer stops
    // before the form is complete, so the server never takes it for whole.
    return r;
  });

  // The body is produced once before any attempt, to learn its length; a
  // stream has none, and the writer of that first form stops at the closed
  // pipe. Every attempt then gets a form of its own.
  if (auto probe = hreq.body(); probe) probe->reset();

  auto resp = Answered(raw_->Do(hreq), url, method);
  if (!resp) return base::Fail(resp.error());
  return handleResponse(*resp, may_refresh, [&] { return SendMultipart(ctx, method, url, form, false); });
}

// ---- construction ----

std::shared_ptr<RetryableClient> NewRetryableClient(const config::Client& cfg) {
  base::http::Options opts;
  opts.insecure_skip_verify = cfg.SecureSkip;
  RetryPolicy policy{cfg.RetryWaitMin, cfg.RetryWaitMax, cfg.RetryMax};
  return std::make_shared<RetryableClient>(opts, policy, NewRetryLogger(cfg.UseJsonFormat));
}

std::unique_ptr<Client> NewClientWithRetryable(std::shared_ptr<RetryableClient> raw,
                                               std::shared_ptr<AuthProvider> provider, const config::Client& cfg) {
  base::log::Info("use authProvider", {{"type", provider->GetType()}});
  return std::make_unique<Client>(std::move(raw), std::move(provider), cfg);
}

std::unique_ptr<Client> NewClient(std::shared_ptr<AuthProvider> provider, const config::Client& cfg) {
  return NewClientWithRetryable(NewRetryableClient(cfg), std::move(provider), cfg);
}

}  // namespace client::api
