// A cancellation context shared by the tasks of one run. Cancelled explicitly,
// by a deadline, or (for the signal context) by SIGINT/SIGTERM. Waits and
// transfers in flight observe it and end at once with its error.
#pragma once

#include <memory>

#include "base/core/chrono.h"
#include "base/core/error.h"

namespace base {

// The errors a context ends with; texts as Go's context package.
inline const Error kErrCanceled("context canceled");
inline const Error kErrDeadlineExceeded("context deadline exceeded");

class Context {
 public:
  // A context that is never cancelled.
  static Context Background();
  // A child cancelled with its parent or by calling Cancel().
  static Context WithCancel(const Context& parent);
  // A child that also ends with ErrDeadlineExceeded after `timeout`.
  static Context WithTimeout(const Context& parent, std::chrono::nanoseconds timeout);

  void Cancel() const;  // cancels with ErrCanceled; later calls do nothing
  bool Done() const;
  // Fails with ErrCanceled or ErrDeadlineExceeded once done; succeeds before.
  Result<void> Err() const;

  // Sleeps for `d` unless the context ends first. Fails with the context's
  // error if it ended (before or during the wait).
  Result<void> Sleep(std::chrono::nanoseconds d) const;
  // Sleeps until `deadline` on the system clock, like Sleep.
  Result<void> SleepUntil(std::chrono::system_clock::time_point deadline) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Takes SIGINT and SIGTERM away from every thread started afterwards and
// hands them to a watcher thread. Until SignalContext() is called, a signal
// still ends the process as it would by default. Call first in main, before
// any other thread starts.
void InstallSignalWatcher();

// The run's context: cancelled by the first SIGINT or SIGTERM received from
// now on. The signals stay caught afterwards, so they never end the process
// by themselves (but see SetSignalGrace). Installs the watcher if that was
// not done yet.
Context SignalContext();

// A context cancelled by the first SIGINT or SIGTERM that arrives after this
// call while the run's context is in use (SignalContext), whether or not an
// earlier signal already cancelled the run. Work that must outlive the run's
// cancellation (the failure report that follows it, a login it needs) runs
// under it, so that one more signal still ends that work.
Context SignalContextFromNow();

// Once a signal has cancelled the run's context, the process has `grace` to
// end by itself; past it the signal's default action ends the process,
// wherever it is blocked. Zero (the default) waits without limit.
void SetSignalGrace(std::chrono::nanoseconds grace);

// Ignores SIGPIPE from now on, so that a write to a pipe or socket whose
// reader is gone fails with EPIPE where it was made (a file of passwords on
// a FIFO must learn that it was not read), and notes how the process found
// SIGPIPE when it started.
void IgnoreBrokenPipes();

// For writers of standard output and error, after a write failed with
// `err`: a broken pipe there ends the process by SIGPIPE, as it would have
// without IgnoreBrokenPipes (`morva-cli users | head -1`), unless the
// process was started with SIGPIPE ignored; then the write just fails.
void EndIfBrokenStandardPipe(int err);

}  // namespace base
