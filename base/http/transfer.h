// One request/answer exchange on a curl handle, without redirects; the
// client builds redirects and pooling on top.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

#include "base/core/error.h"
#include "base/http/client.h"
#include "base/http/message.h"

namespace base::http {

// A curl multi handle with its connection cache and the easy handle of the
// transfer it drives: one transfer at a time, on the calling thread. Each
// transfer gets a new easy handle (connections are kept by the multi
// handle): a reset handle keeps state of the previous answer, which libcurl
// 7.88 reads after freeing when the next answer opens with a folded header
// line.
struct Lane {
  Lane(const Options& o, CURLSH* share);
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  CURLSH* share = nullptr;
};

struct Hop {
  const Request* req = nullptr;  // ctx, body factory, on_body
  std::string method;            // the method of this hop (may differ after redirects)
  std::string url;
  std::string host;  // for error texts
  std::string port;
  Headers headers;
  bool with_body = false;
  std::string proxy;  // "" connects directly
  bool discard_redirect_body = true;
};

// Sends one hop. An error's text is `<cause>` only (no method and URL);
// the client wraps it. Its kind is in the returned pair.
struct HopFailure {
  HopFailure(ErrorKind k, std::string t, std::optional<Error> c = std::nullopt)
      : kind(k), text(std::move(t)), cause(std::move(c)) {}
  ErrorKind kind = ErrorKind::kOther;
  std::string text;
  std::optional<Error> cause;  // the context's or the body's error
};
std::expected<Response, HopFailure> RunTransfer(Lane& lane, const Options& o, const Hop& hop);

}  // namespace base::http
