#include "base/program/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace base::program {
namespace {

// How a death test's child is handed its standard output or error.
enum class Target { kFull, kClosed, kNoReader };

void Point(int fd, Target target) {
  switch (target) {
    case Target::kFull:
      dup2(open("/dev/full", O_WRONLY), fd);
      break;
    case Target::kClosed:
      close(fd);
      break;
    case Target::kNoReader: {
      int p[2];
      if (pipe(p) != 0) std::_Exit(3);
      close(p[0]);
      dup2(p[1], fd);
      std::signal(SIGPIPE, SIG_IGN);
      break;
    }
  }
}

// Writes `size` bytes to `stream` with `fd` pointed at `target`, then
// reports the failure on the test's standard error (kept open as 3) and
// exits 0 when there is one.
[[noreturn]] void WriteAndReport(std::ostream& stream, int fd, Target target, size_t size) {
  dup2(STDERR_FILENO, 3);
  Point(fd, target);
  ReserveStandardDescriptors();
  {
    const StandardStreams streams;
    stream << std::string(size, 'x');
    const auto lost = WriteFailure(stream);
    if (lost) dprintf(3, "%s\n", lost->Text().c_str());
    std::_Exit(lost ? 0 : 1);
  }
}

TEST(StandardStreamsTest, AFailedWriteIsKeptWithGoText) {
  struct Case {
    Target target;
    const char* text;
  };
  const Case cases[] = {
      {Target::kFull, "no space left on device"},
      {Target::kClosed, "bad file descriptor"},
      {Target::kNoReader, "broken pipe"},
  };
  for (const auto& c : cases) {
    // Less than a buffer (seen at the flush) and more than one.
    for (size_t size : {size_t{1}, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.text) + " " + std::to_string(size));
      EXPECT_EXIT(WriteAndReport(std::cout, STDOUT_FILENO, c.target, size), ::testing::ExitedWithCode(0),
                  std::string("^write /dev/stdout: ") + c.text + "\n$");
      EXPECT_EXIT(WriteAndReport(std::cerr, STDERR_FILENO, c.target, size), ::testing::ExitedWithCode(0),
                  std::string("^write /dev/stderr: ") + c.text + "\n$");
    }
  }
}

TEST(StandardStreamsTest, WrittenOutputIsNoFailure) {
  testing::internal::CaptureStdout();
  {
    const StandardStreams streams;
    std::cout << "a" << 1 << std::string(100000, 'b') << '\n';
    EXPECT_EQ(WriteFailure(std::cout), std::nullopt);
    std::cout << "tail";
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1" + std::string(100000, 'b') + "\ntail");
  EXPECT_TRUE(std::cout.good());
}

// Closes the descriptors named by `closed`, reserves them and checks what
// the program then finds there.
[[noreturn]] void ReserveAfterClosing(std::initializer_list<int> closed) {
  const int report = dup(STDERR_FILENO);
  for (int fd : closed) close(fd);
  ReserveStandardDescriptors();
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) std::_Exit(10 + fd);
  }
  // A new file no longer takes a standard number.
  const int opened = open("/dev/null", O_RDONLY);
  if (opened <= 2) std::_Exit(20);
  // The reserved ones still fail as closed ones.
  char c = 0;
  for (int fd : closed) {
    errno = 0;
    const ssize_t n = fd == 0 ? read(fd, &c, 1) : write(fd, "x", 1);
    if (n != -1 || errno != EBADF) std::_Exit(30 + fd);
  }
  dprintf(report, "reserved\n");
  std::_Exit(0);
}

TEST(StandardStreamsTest, ClosedDescriptorsAreReservedAndStillFail) {
  EXPECT_EXIT(ReserveAfterClosing({1}), ::testing::ExitedWithCode(0), "reserved");
  EXPECT_EXIT(ReserveAfterClosing({0, 2}), ::testing::ExitedWithCode(0), "reserved");
  EXPECT_EXIT(ReserveAfterClosing({0, 1}), ::testing::ExitedWithCode(0), "reserved");
}

}  // namespace
}  // namespace base::program
