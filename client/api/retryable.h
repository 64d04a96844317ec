// The retrying HTTP client under the REST client: retries 429 and 5xx
// answers (not 501) and transport failures with exponential waits or the
// server's Retry-After, then gives up with one error describing the last
// attempt.
#pragma once

#include <optional>

#include "base/core/chrono.h"
#include "base/core/context.h"
#include "base/core/error.h"
#include "base/core/function.h"
#include "base/gotext/duration.h"
#include "base/http/client.h"
#include "base/log/log.h"

namespace client::api {

struct RetryPolicy {
  base::Duration wait_min = std::chrono::seconds(1);
  base::Duration wait_max = std::chrono::seconds(30);
  int retry_max = 4;  // retries after the first attempt; 0 or less: one attempt
};

// getLeveledLogger: standard error, JSON or text lines, always at Info and
// without source positions; not the process logger.
base::log::Logger NewRetryLogger(bool json);

struct RetryDecision {
  bool retry = false;
  std::optional<base::Error> err;  // set only when the context ended
};

// Whether an attempt that got resp (or, without one, the transport error)
// is worth repeating.
RetryDecision CheckRetry(const base::Context& ctx, const base::http::Response* resp, const base::Error* err);

// The wait after attempt i (from 0): Retry-After of a 429/503 answer, else
// min * 2^i capped at max.
base::Duration Backoff(base::Duration min, base::Duration max, int attempt, const base::http::Response* resp,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// errorMessageHandler: the final error after `attempts` attempts.
base::Error FinalError(const base::http::Response* resp, const std::optional<base::Error>& err, int attempts);

class RetryableClient {
 public:
  RetryableClient(base::http::Options options, RetryPolicy policy, base::log::Logger logger);

  // Sends req until an answer needs no retry or the retries run out. The
  // body factory is called once per attempt. Returns the last answer
  // (whatever its status) or the final error.
  base::Result<base::http::Response> Do(const base::http::Request& req);

  base::http::Client& Http() { return http_; }

  // How a wait between attempts happens; returns the context's error if it
  // ended first. Tests record the waits here instead of sleeping.
  using SleepFunc = std::function<base::Result<void>(const base::Context&, base::Duration)>;
  void SetSleepForTesting(SleepFunc sleep) { sleep_ = std::move(sleep); }

 private:
  base::http::Client http_;
  RetryPolicy policy_;
  base::log::Logger logger_;
  SleepFunc sleep_;
};

}  // namespace client::api
