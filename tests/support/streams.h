// Runs a built program with its standard output or error somewhere hostile:
// a full device, a closed descriptor, a pipe whose reader is gone (with
// SIGPIPE ignored, as many callers leave it, or at its default action).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace tests::support {

enum class Stream {
  kCollected,   // a pipe the test reads, as Run does
  kFull,        // /dev/full: every write fails with ENOSPC
  kClosed,      // no descriptor at all
  kNoReader,    // a pipe nobody reads any more: EPIPE
  kBrokenPipe,  // the same with SIGPIPE at its default action, as a shell leaves it
};

// Each hostile place with the text of its failed write as Go words it.
struct HostileStream {
  Stream stream;
  std::string error;  // "no space left on device"
};
inline const std::vector<HostileStream>& HostileStreams() {
  static const std::vector<HostileStream> kAll = {
      {Stream::kFull, "no space left on device"},
      {Stream::kClosed, "bad file descriptor"},
      {Stream::kNoReader, "broken pipe"},
  };
  return kAll;
}

// Runs `program` (a path, or a program of this build) like Run, its standard output
// and error as given; what goes to a hostile one is lost, the rest is
// collected as usual.
inline RunResult RunWithStreams(const std::string& program, std::vector<std::string> args, Env env, Stream out,
                                Stream err, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  // The write end of a pipe without readers, inherited through bash (which,
  // unlike a plain sh, takes descriptors above 9 in a redirection).
  int no_reader[2] = {-1, -1};
  auto no_reader_wanted = [](Stream s) { return s == Stream::kNoReader || s == Stream::kBrokenPipe; };
  if ((no_reader_wanted(out) || no_reader_wanted(err)) && pipe(no_reader) == 0) close(no_reader[0]);
  auto redirect = [&](int fd, Stream s) -> std::string {
    const std::string n = std::to_string(fd);
    switch (s) {
      case Stream::kCollected:
        return "";
      case Stream::kFull:
        return " " + n + ">/dev/full";
      case Stream::kClosed:
        return " " + n + ">&-";
      case Stream::kNoReader:
      case Stream::kBrokenPipe:
        return " " + n + ">&" + std::to_string(no_reader[1]);
    }
    return "";
  };
  const bool sigpipe_default = out == Stream::kBrokenPipe || err == Stream::kBrokenPipe;
  std::string script =
      std::string(sigpipe_default ? "" : "trap '' PIPE; ") + "exec \"$0\" \"$@\"" + redirect(1, out) + redirect(2, err);
  if (no_reader[1] >= 0) script += " " + std::to_string(no_reader[1]) + ">&-";
  args.insert(args.begin(), {"-c", script, program.find('/') == std::string::npos ? BinPath(program) : program});
  RunResult r = Run("/bin/bash", std::move(args), std::move(env), "", timeout);
  if (no_reader[1] >= 0) close(no_reader[1]);
  return r;
}

}  // namespace tests::support
