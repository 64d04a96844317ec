// One HTTP exchange: what to send and what came back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/core/error.h"
#include "base/core/function.h"
#include "base/http/body.h"
#include "base/http/header.h"

namespace base::http {

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // Called once per send; empty for a request without a body.
  BodyFactory body;
  // The body's length; absent sends it with chunked framing.
  std::optional<int64_t> content_length;
  // Large bodies (files) go out in pieces of up to this many bytes; 0 keeps
  // curl's default of 64 KiB.
  int64_t upload_piece = 0;
  Context ctx = Context::Background();
  // When set, the final answer's body goes here piece by piece instead of
  // into Response::body; an error from it ends the transfer.
  std::function<Result<void>(std::string_view)> on_body;
  // When set, asked before each redirect is followed with the URL it leads
  // to; an error stops the request there, as the cause of a kRedirects
  // transport error that carries the redirecting answer (Go's CheckRedirect).
  std::function<Result<void>(const std::string& next_url)> check_redirect;
  // When set, an answer whose body ended early is returned as it came, with
  // Response::body_error, for a caller that looks at its status or headers
  // first. Otherwise that answer is a failure of Do (ErrorKind::kAnswer).
  bool partial_body = false;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  // The answer's body ended early (a dropped connection, a broken gzip
  // stream): body holds what arrived, this the error reading the rest gave.
  // Only ever set for a request that asked for partial bodies.
  std::optional<Error> body_error;
  // The request that got this answer, after redirects.
  std::string method;
  std::string url;
};

}  // namespace base::http
