// Suppresses failure reports of the current thread while it lives.
//
// Error records are reported to the server by a request of their own. Such a
// request must not start while the thread holds the token-refresh lock (the
// request could need that lock) or while the thread is already sending a
// report (reports would nest without end). Records are still written.
#pragma once

namespace client::api {

class ReportGuard {
 public:
  ReportGuard() { ++Depth(); }
  ~ReportGuard() { --Depth(); }
  ReportGuard(const ReportGuard&) = delete;
  ReportGuard& operator=(const ReportGuard&) = delete;

  static bool Active() { return Depth() > 0; }

 private:
  static int& Depth() {
    thread_local int d = 0;
    return d;
  }
};

}  // namespace client::api
