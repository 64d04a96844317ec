/*
 * Checks the exact bytes that progress lines put on a terminal, using a pseudo-terminal because a
 * pipe or file would turn drawing off. Tests draw on the terminal side and read the result from
 * the master side. The fixture first clears the environment settings that would disable the line.
 */
#include "base/log/progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace base::log {
namespace {

// A pseudo-terminal: the programs' side (a terminal to isatty) and what a
// terminal emulator would read from it.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    // The terminal side can be opened only after it has been granted and unlocked.
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  int Terminal() const { return slave_; }
  // Everything written to the terminal so far.
  std::string Screen() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    // Reads until nothing has arrived for 100 ms, so each call takes at least that long. What has
    // been read is consumed and does not appear in a later call.
    while (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_PROGRESS");
    setenv("TERM", "xterm", 1);
  }
};

TEST_F(ProgressTest, DrawnOnATerminalAndErasedWhenDone) {
  Pty pty;
  {
    Progress p("upload", 3 << 20, ProgressUnit::kBytes, pty.Terminal());
    ASSERT_TRUE(p.Enabled());
    p.Add(1 << 20);  // within a tenth of a second of the first draw: not redrawn
    p.Restart("compress", 4);
    // Also too soon after the forced draw by Restart, so the expected output still shows 0 B of 4
    // B.
    p.Add(1);
  }
  EXPECT_EQ(pty.Screen(),
            "\r\x1b[Kupload: 0 B of 3.0 MiB (0%)"
            "\r\x1b[Kcompress: 0 B of 4 B (0%)"
            "\r\x1b[K");
}

TEST_F(ProgressTest, LogLinesEraseTheLineAndRedrawIt) {
  Pty pty;
  // A total of 0 means unknown, so the line is just "import: 0", with no share or percentage.
  Progress p("import", 0, ProgressUnit::kItems, pty.Terminal());
  {
    ProgressHidden hidden(pty.Terminal());
    ASSERT_EQ(::write(pty.Terminal(), "a log line\n", 11), 11);
  }
  p.Done();
  // The second call must write nothing: the expected output ends with a single erase.
  p.Done();
  // The terminal turns "\n" into "\r\n".
  EXPECT_EQ(pty.Screen(), "\r\x1b[Kimport: 0\r\x1b[Ka log line\r\nimport: 0\r\x1b[K");
}

TEST_F(ProgressTest, NeverDrawnWhenRedirectedOrTurnedOff) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Progress p("upload", 10, ProgressUnit::kBytes, fds[1]);
    EXPECT_FALSE(p.Enabled());
    p.Add(5);
    // No line was recorded for this descriptor, so neither end of the scope may write.
    ProgressHidden hidden(fds[1]);
  }
  ::close(fds[1]);
  char c;
  // With the write end closed, 0 means end of file: not one byte was written.
  EXPECT_EQ(::read(fds[0], &c, 1), 0);
  ::close(fds[0]);

  Pty pty;
  setenv("NO_PROGRESS", "1", 1);
  EXPECT_FALSE(Progress("x", 1, ProgressUnit::kItems, pty.Terminal()).Enabled());
  unsetenv("NO_PROGRESS");
  setenv("TERM", "dumb", 1);
  EXPECT_FALSE(Progress("x", 1, ProgressUnit::kItems, pty.Terminal()).Enabled());
  EXPECT_EQ(pty.Screen(), "");
}

TEST(HumanBytesTest, BinaryUnitsWithOneDecimal) {
  // 1023 is the last value shown in plain bytes, and half of 5 GiB checks the decimal further up.
  for (const auto& [n, want] : std::vector<std::pair<uint64_t, std::string>>{
           {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {(5ull << 30) / 2, "2.5 GiB"}}) {
    EXPECT_EQ(HumanBytes(n), want);
  }
}

}  // namespace
}  // namespace base::log
