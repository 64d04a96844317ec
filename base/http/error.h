// Transport failures (no usable answer) with the texts of Go's net/http and
// a kind that tells callers whether trying again can help.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/http/message.h"

namespace base::http {

enum class ErrorKind {
  kOther,          // refused, reset, dropped, timed out, name not found...
  kRedirects,      // "stopped after 10 redirects"
  kScheme,         // `unsupported protocol scheme "ftp"`
  kInvalidHeader,  // "net/http: invalid header field ..."
  kCertificate,    // the server's certificate failed verification
  kMalformed,      // the request cannot be sent as given: bad URL or method
  kBody,           // the request's own body failed: another attempt would send another body
  kAnswer,         // the answer's body ended early: see BodyErrorOf
};

// The payload of every error Client::Do returns.
struct TransportError {
  ErrorKind kind = ErrorKind::kOther;
  // The answer that came with the failure, as Go's Client returns it with
  // the redirect error.
  std::optional<Response> response;
};

// "Get", "Post": the operation word of Go's url.Error.
std::string MethodOp(std::string_view method);

// `<Op> "<url>": <cause>` (password of the URL shown as ***), carrying the
// kind. cause, when given, stays inspectable (context errors).
Error NewTransportError(std::string_view method, std::string_view url, ErrorKind kind, std::string_view cause_text,
                        std::optional<Error> cause = std::nullopt, std::optional<Response> response = std::nullopt);

ErrorKind KindOf(const Error& err);

// The failure of Do for an answer whose body ended early (`resp.body_error`,
// which must be set): its text and cause are the body's error, and its
// payload (kAnswer) carries the partial answer.
Error AnswerError(Response resp);

// The body's error of an AnswerError, else nullptr.
const Error* BodyErrorOf(const Error& err);

}  // namespace base::http
