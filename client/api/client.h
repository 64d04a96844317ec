// The REST client of morva-cli: builds URLs and JSON bodies, sets the
// headers, sends through the retrying HTTP client and turns error answers
// into ClientErrors. The API operations are free functions over it, one
// header a domain (auth.h, csv.h, entry.h, history.h, ping.h, schedule.h,
// server.h, system_setting.h, task.h), each following one pattern: URL,
// body, request, Request, decode.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/core/function.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "client/config/config.h"

namespace base::http {
class MultipartWriter;
struct Response;
}  // namespace base::http

namespace client::api {

class AuthProvider;
class RetryableClient;

// Writes the parts of a multipart form.
using MultipartFormFunc = std::function<base::Result<void>(base::http::MultipartWriter&)>;

// The decoded answer of operations whose answer carries nothing.
struct NullResponse {
  static const base::json::Fields<NullResponse>& JsonFields() {
    static const base::json::Fields<NullResponse> kFields("api.NullResponse", {});
    return kFields;
  }
};

// A request as an operation builds it.
struct HTTPRequest {
  base::Context ctx = base::Context::Background();
  std::string method;
  std::string url;
  std::optional<std::string> body;  // JSON
  // An Authorization value of the request's own (logout of a given token).
  // When set it is sent instead of the provider's, and a 401 answer is not
  // refreshed: the provider's refresh cannot renew someone else's token.
  std::optional<std::string> authorization;
};

// Builds a request; fails as Go's http.NewRequestWithContext would on a bad
// method or URL.
base::Result<HTTPRequest> NewHTTPRequest(const base::Context& ctx, std::string method, std::string url,
                                         std::optional<std::string> body = std::nullopt);

// The compact JSON of a request body (<, >, & escaped). A value that cannot
// be encoded logs "failed to marshal request body" and fails; nothing is
// sent, and the caller ends the run with status 1.
template <class T>
base::Result<std::string> NewRequestBody(const T& value);

class Client {
 public:
  Client(std::shared_ptr<RetryableClient> raw, std::shared_ptr<AuthProvider> provider, config::Client cfg);

  // scheme://host:port followed by the escaped path.
  std::string GetURL(std::string_view path) const;
  // GetURL(before + id + after) with `id` escaped as one path segment, so
  // that no identifier can reach another path ("a/b" and ".." included).
  std::string GetURLWithID(std::string_view before, std::string_view id, std::string_view after = "") const;

  // Sends a JSON request; returns the answer body of a success.
  base::Result<std::string> Request(const HTTPRequest& req);
  // Sends a multipart/form-data request whose body is written by form, on
  // the fly, once per attempt.
  base::Result<std::string> RequestMultipartStream(const base::Context& ctx, const std::string& method,
                                                   const std::string& url, const MultipartFormFunc& form);

  AuthProvider& authProvider() const { return *authProvider_; }
  const config::Client& cfg() const { return cfg_; }

  // Sends method path with an optional JSON body and decodes the answer
  // into Resp. `build_error` is the operation's wrapper for a request that
  // cannot be built ("failed to retrieve request" or "failed to create request").
  template <class Resp>
  base::Result<Resp> Call(const base::Context& ctx, std::string_view method, std::string_view path,
                          std::optional<std::string> body = std::nullopt,
                          std::string_view build_error = "failed to retrieve request");

  // Sends method path with an optional body and returns the answer bytes
  // undecoded ("failed to request" around the request layer's error).
  base::Result<std::string> Send(const base::Context& ctx, std::string_view method, const std::string& url,
                                 std::optional<std::string> body = std::nullopt,
                                 std::string_view build_error = "failed to create request",
                                 std::string_view request_error = "failed to request");

  // Call with `body` encoded by NewRequestBody; an unencodable body fails
  // before anything is sent.
  template <class Resp, class Req>
  base::Result<Resp> CallWithBody(const base::Context& ctx, std::string_view method, std::string_view path,
                                  const Req& body, std::string_view build_error = "failed to retrieve request");

 private:
  // The Authorization value of a request: its own when it has one, else
  // the provider's.
  base::Result<std::string> Authorization(const std::optional<std::string>& own) const;
  base::Result<std::string> Send(const HTTPRequest& req, bool may_refresh);
  base::Result<std::string> handleResponse(base::http::Response& resp, bool may_refresh,
                                           const std::function<base::Result<std::string>()>& resend);
  base::Result<std::string> SendMultipart(const base::Context& ctx, const std::string& method, const std::string& url,
                                          const MultipartFormFunc& form, bool may_refresh);

  std::shared_ptr<RetryableClient> raw_;
  config::Client cfg_;
  std::shared_ptr<AuthProvider> authProvider_;
};

// The retrying HTTP client for these settings.
std::shared_ptr<RetryableClient> NewRetryableClient(const config::Client& cfg);
// Logs "use authProvider" with the provider's type.
std::unique_ptr<Client> NewClientWithRetryable(std::shared_ptr<RetryableClient> raw,
                                               std::shared_ptr<AuthProvider> provider, const config::Client& cfg);
std::unique_ptr<Client> NewClient(std::shared_ptr<AuthProvider> provider, const config::Client& cfg);

// The answer of Send decoded into Resp ("failed to unmarshal response
// body"), or Send's error as it is.
template <class Resp>
base::Result<Resp> DecodeAnswer(base::Result<std::string> answer);

// ---- templates ----

template <class T>
base::Result<std::string> NewRequestBody(const T& value) {
  auto body = base::json::MarshalChecked(value, true);
  if (!body) {
    base::log::Error("failed to marshal request body", {{"err", body.error()}});
    return base::Fail(base::Wrap("failed to marshal request body", body.error()));
  }
  return body;
}

template <class Resp>
base::Result<Resp> Client::Call(const base::Context& ctx, std::string_view method, std::string_view path,
                                std::optional<std::string> body, std::string_view build_error) {
  return DecodeAnswer<Resp>(Send(ctx, method, GetURL(path), std::move(body), build_error));
}

template <class Resp>
base::Result<Resp> DecodeAnswer(base::Result<std::string> answer) {
  if (!answer) return base::Fail(answer.error());
  Resp out{};
  if (auto r = base::json::Unmarshal(*answer, out); !r) {
    return base::Fail(base::Wrap("failed to unmarshal response body", r.error()));
  }
  return out;
}

template <class Resp, class Req>
base::Result<Resp> Client::CallWithBody(const base::Context& ctx, std::string_view method, std::string_view path,
                                        const Req& body, std::string_view build_error) {
  auto encoded = NewRequestBody(body);
  if (!encoded) return base::Fail(encoded.error());
  return Call<Resp>(ctx, method, path, std::move(*encoded), build_error);
}

}  // namespace client::api
