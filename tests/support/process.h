// Runs built programs as a user or a script would: arguments, a clean
// environment, standard input, and everything they print, with a time limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace tests::support {

struct RunResult {
  // The exit status; 128 + the signal number when a signal ended the process.
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  bool timed_out = false;
};

using Env = std::map<std::string, std::string>;

// The path of a program of this build (MORVA_BIN_DIR/name).
std::string BinPath(const std::string& name);

// A started program. Its output is collected from the start; a program that
// outlives its time limit is killed with SIGKILL and the test fails.
class RunningProcess {
 public:
  // `program` without a '/' is looked up in MORVA_BIN_DIR, then in PATH. The
  // environment is `env` alone, plus PATH, HOME, LANG, TZ and TSAN_OPTIONS
  // of the test process unless `env` sets them.
  static std::unique_ptr<RunningProcess> Start(const std::string& program, std::vector<std::string> args,
                                               const Env& env, std::string stdin_data, std::chrono::seconds timeout);
  ~RunningProcess();  // kills a process still running
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Sends `sig` unless the process has already been reaped.
  void Signal(int sig);
  // Blocks until standard output contains `text` or `limit` passes (or the
  // process ended); true when it does.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
  std::string OutputSoFar();
  std::string ErrorsSoFar();
  // Waits for the end and returns what the process did.
  RunResult Wait();

 private:
  RunningProcess() = default;
  void Pump(int in_fd, int out_fd, int err_fd, std::string stdin_data, std::chrono::steady_clock::time_point deadline);

  std::string program_;
  std::chrono::seconds timeout_{};
  pid_t pid_ = -1;
  std::mutex mu_;
  std::condition_variable changed_;
  bool reaped_ = false;
  bool ended_ = false;
  RunResult result_;
  std::thread pump_;
};

// Runs `program` to its end (see RunningProcess::Start). Inside a TEST body
// call it as support::Run: testing::Test's own Run() hides the plain name.
RunResult Run(const std::string& program, std::vector<std::string> args, Env env = {}, std::string stdin_data = "",
              std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace tests::support
