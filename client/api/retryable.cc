#include "client/api/retryable.h"

#include <cmath>
#include <limits>
#include <map>

#include "base/gotext/gotime.h"
#include "base/gotext/strconv.h"
#include "base/http/url.h"
#include "base/json/json.h"
#include "client/api/client_error.h"

namespace client::api {

namespace {

using base::http::Response;

using base::http::Redacted;

std::optional<base::Duration> RetryAfter(const Response& resp, std::chrono::system_clock::time_point now) {
  auto values = resp.headers.Values("Retry-After");
  if (values.empty() || values[0].empty()) return std::nullopt;
  const std::string& v = values[0];
  if (auto secs = base::ParseInt(v, 10, 64)) {
    if (*secs < 0) return std::nullopt;
    // A value beyond the duration range waits as long as a duration can.
    if (*secs > std::numeric_limits<int64_t>::max() / 1'000'000'000) return base::Duration::max();
    return std::chrono::seconds(*secs);
  }
  auto when = base::ParseHTTPDate(v);
  if (!when) return std::nullopt;
  auto until = when->ToSystem() - now;
  if (until <= base::Duration::zero()) return base::Duration::zero();
  return std::chrono::duration_cast<base::Duration>(until);
}

}  // namespace

base::log::Logger NewRetryLogger(bool json) {
  base::log::HandlerOptions o;
  o.add_source = false;
  o.level = nullptr;
  return base::log::Logger(json ? base::log::NewJSONHandler(o) : base::log::NewTextHandler(o));
}

RetryDecision CheckRetry(const base::Context& ctx, const Response* resp, const base::Error* err) {
  if (auto alive = ctx.Err(); !alive) return {false, alive.error()};
  if (err != nullptr) {
    switch (base::http::KindOf(*err)) {
      case base::http::ErrorKind::kRedirects:
      case base::http::ErrorKind::kScheme:
      case base::http::ErrorKind::kInvalidHeader:
      case base::http::ErrorKind::kCertificate:
      case base::http::ErrorKind::kMalformed:
      // The body failed on our side (a file that changed while it was
      // read): a new attempt would send a different body as if whole.
      case base::http::ErrorKind::kBody:
      // Not given: the answers are asked for with partial bodies.
      case base::http::ErrorKind::kAnswer:
        return {false, std::nullopt};
      case base::http::ErrorKind::kOther:
        return {true, std::nullopt};
    }
  }
  int s = resp != nullptr ? resp->status : 0;
  return {s == 429 || s == 0 || (s >= 500 && s != 501), std::nullopt};
}

base::Duration Backoff(base::Duration min, base::Duration max, int attempt, const Response* resp,
                       std::chrono::system_clock::time_point now) {
  if (resp != nullptr && (resp->status == 429 || resp->status == 503)) {
    if (auto wait = RetryAfter(*resp, now)) return *wait;
  }
  double mult = std::pow(2.0, attempt) * static_cast<double>(min.count());
  // 2^63 does not fit: the product is then out of range, as are NaN and infinities.
  if (!(mult < 9223372036854775808.0 && mult >= -9223372036854775808.0)) return max;
  auto sleep = static_cast<int64_t>(mult);
  if (static_cast<double>(sleep) != mult || base::Duration(sleep) > max) return max;
  return base::Duration(sleep);
}

base::Error FinalError(const Response* resp, const std::optional<base::Error>& err, int attempts) {
  if (resp == nullptr) {
    if (err) return base::Wrap("no response, unexpected error", *err);
    return base::Error("no response, unexpected error: <nil>");
  }
  std::string head = resp->method + " " + Redacted(resp->url) + " giving up after " + std::to_string(attempts) +
                     " attempt(s), got " + std::to_string(resp->status);
  if (err) return base::Wrap(head, *err);
  if (resp->body_error) return base::Wrap(head, base::Wrap("failed to read body", *resp->body_error));
  std::map<std::string, base::json::Any> m;
  if (auto r = base::json::Unmarshal(resp->body, m); !r) {
    return base::Wrap(head, base::Wrap("failed to unmarshal body", r.error()));
  }
  return base::Error(head + ": " + MessageOf(m));
}

RetryableClient::RetryableClient(base::http::Options options, RetryPolicy policy, base::log::Logger logger)
    : http_(std::move(options)),
      policy_(policy),
      logger_(std::move(logger)),
      sleep_([](const base::Context& ctx, base::Duration d) { return ctx.Sleep(d); }) {}

base::Result<Response> RetryableClient::Do(const base::http::Request& req) {
  const std::string shown_url = Redacted(req.url);
  logger_.Debug("performing request", {{"method", req.method}, {"url", shown_url}});
  std::optional<Response> resp;
  std::optional<base::Error> do_err;
  RetryDecision decision;
  int attempts = 0;
  // Every answer is looked at whole or not, for its status and Retry-After;
  // a body that ended early is the caller's failure only at the end.
  base::http::Request attempt = req;
  attempt.partial_body = true;
  for (int i = 0;; ++i) {
    ++attempts;
    resp.reset();
    do_err.reset();
    auto got = http_.Do(attempt);
    if (got) {
      resp = std::move(*got);
    } else {
      do_err = got.error();
      // Go's client hands back the answer that came with a redirect failure.
      if (const auto* t = do_err->As<base::http::TransportError>(); t && t->response) resp = t->response;
    }
    decision = CheckRetry(req.ctx, do_err ? nullptr : &*resp, do_err ? &*do_err : nullptr);
    if (do_err) {
      logger_.Error("request failed", {{"error", *do_err}, {"method", req.method}, {"url", shown_url}});
    }
    if (!decision.retry) break;
    int remain = policy_.retry_max - i;
    if (remain < 1) break;
    // Answers are already read in full, so the connection is free for reuse.
    base::Duration wait = Backoff(policy_.wait_min, policy_.wait_max, i, resp ? &*resp : nullptr);
    std::string desc = req.method + " " + shown_url;
    if (resp && resp->status > 0) desc += " (status: " + std::to_string(resp->status) + ")";
    logger_.Debug("retrying request", {{"request", desc}, {"timeout", wait}, {"remaining", remain}});
    if (auto slept = sleep_(req.ctx, wait); !slept) {
      http_.CloseIdleConnections();
      return base::Fail(slept.error());
    }
  }
  if (!do_err && !decision.err && !decision.retry) {
    if (resp->body_error && !req.partial_body) return base::Fail(base::http::AnswerError(std::move(*resp)));
    return std::move(*resp);
  }
  http_.CloseIdleConnections();
  std::optional<base::Error> err = decision.err ? decision.err : do_err;
  return base::Fail(FinalError(resp ? &*resp : nullptr, err, attempts));
}

}  // namespace client::api
