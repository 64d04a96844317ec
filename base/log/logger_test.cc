/*
 * Tests loggers, the process-wide defaults and the sinks, chiefly through text lines caught in a
 * string. Level tests change a LevelVar between calls and look at which messages got through. The
 * threading tests write to temporary files and read them back line by line, so a torn or lost line
 * shows up as a mismatch or a wrong count. Tests that touch the process level or handler put them
 * back, since later tests share them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/log/log.h"

namespace base::log {
namespace {

using ::testing::HasSubstr;

// The handler's sink keeps a pointer to this object, so a Capture must stay in place and outlive
// every use of the handler it made.
struct Capture {
  std::string lines;
  LevelVar level;
  std::shared_ptr<Handler> Text(const LevelVar* min) {
    HandlerOptions o;
    o.level = min;
    o.sink = [this](std::string_view line) { lines += line; };
    return NewTextHandler(o);
  }
};

TEST(LogLoggerTest, RecordsBelowTheLevelAreDropped) {
  Capture c;
  Logger logger(c.Text(&c.level));
  logger.Debug("hidden");
  logger.Info("shown");
  // The handler reads the level on every record, so this affects the logger that already exists.
  c.level.Set(Level::kWarn);
  logger.Info("hidden");
  logger.Warn("warned");
  c.level.Set(Level::kDebug);
  logger.Debug("debugged");
  // One below kDebug (-4), so it is dropped even at the lowest named level. That leaves three
  // lines: shown, warned and debugged.
  logger.Log(static_cast<Level>(-5), "below debug", {});
  EXPECT_THAT(c.lines, Not(HasSubstr("hidden")));
  EXPECT_THAT(c.lines, Not(HasSubstr("below debug")));
  EXPECT_THAT(c.lines, HasSubstr("level=INFO"));
  EXPECT_THAT(c.lines, HasSubstr("level=WARN"));
  EXPECT_THAT(c.lines, HasSubstr("level=DEBUG"));
  EXPECT_EQ(std::count(c.lines.begin(), c.lines.end(), '\n'), 3);
}

// With a null level the process level must have no effect either way: kDebug does not let the
// first message in, and kError does not keep the second out.
TEST(LogLoggerTest, WithoutALevelVarTheMinimumStaysInfo) {
  Capture c;
  Logger logger(c.Text(nullptr));
  ProcessLevel().Set(Level::kDebug);
  logger.Debug("hidden");
  ProcessLevel().Set(Level::kError);
  logger.Info("shown");
  ProcessLevel().Set(Level::kInfo);
  EXPECT_THAT(c.lines, Not(HasSubstr("hidden")));
  EXPECT_THAT(c.lines, HasSubstr("msg=shown"));
}

TEST(LogLoggerTest, LineCarriesTimeAndTheCallersSourcePosition) {
  Capture c;
  Logger logger(c.Text(nullptr));
  // The logging call must stay on the very next line, as its position is what the pattern expects.
  const int line = __LINE__ + 1;
  logger.Info("here", {{"k", "v"}});
  const std::regex want(R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) level=INFO source=)" +
                        std::string("base/log/logger_test.cc:") + std::to_string(line) + " msg=here k=v\n");
  EXPECT_TRUE(std::regex_match(c.lines, want)) << c.lines;
}

TEST(LogLoggerTest, FreeFunctionsUseTheProcessLoggerAndLevel) {
  Capture c;
  const Logger before = Default();
  SetDefault(c.Text(&ProcessLevel()));
  Debug("hidden");
  ProcessLevel().Set(Level::kDebug);
  Debug("debugged", {{"n", 1}});
  Warn("warned");
  Error("failed");
  ProcessLevel().Set(Level::kInfo);
  // Must come before c goes away, because the handler being replaced writes into it.
  SetDefault(before.GetHandler());
  EXPECT_THAT(c.lines, Not(HasSubstr("hidden")));
  EXPECT_THAT(c.lines, HasSubstr("level=DEBUG"));
  EXPECT_THAT(c.lines, HasSubstr("msg=debugged n=1\n"));
  EXPECT_THAT(c.lines, HasSubstr("level=WARN"));
  EXPECT_THAT(c.lines, HasSubstr("level=ERROR"));
}

// Writes each byte on its own, so that any line written outside the
// handler's lock would show up torn in the file.
TEST(LogLoggerTest, LinesFromManyThreadsNeverInterleave) {
  // An array and not a literal pointer: mkstemp writes the chosen name over the X's, and the file
  // is later opened and removed by that name.
  char path[] = "/tmp/log_lines_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  HandlerOptions o;
  o.level = nullptr;
  o.sink = [fd](std::string_view line) {
    for (char ch : line) {
      ASSERT_EQ(::write(fd, &ch, 1), 1);
      std::this_thread::yield();
    }
  };
  for (auto make : {NewTextHandler, NewJSONHandler}) {
    // Both passes share one descriptor. Without the truncation the second would also count the
    // first's lines, and without the seek it would start writing at the old offset, leaving a gap
    // of zero bytes before it.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    Logger logger(make(o));
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i) logger.Info("line", {{"thread", t}, {"i", i}});
      });
    }
    for (auto& th : threads) th.join();

    std::ifstream in(path);
    const std::regex text(R"(time=\S+ level=INFO source=\S+ msg=line thread=\d+ i=\d+)");
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
      if (line.starts_with("{")) {
        // With exceptions turned off, a torn line parses to a discarded value, which fails
        // is_object() and is reported with its text.
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(j.is_object() && j.contains("i") && j["msg"] == "line") << line;
      } else {
        EXPECT_TRUE(std::regex_match(line, text)) << line;
      }
    }
    // 8 threads of 50 lines make 400; two lines run together would lower the count.
    EXPECT_EQ(count, kThreads * kLines);
  }
  close(fd);
  unlink(path);
}

TEST(LogLoggerTest, StderrSinkWritesWholeLines) {
  char path[] = "/tmp/log_stderr_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Keeps the real standard error open so that it can be put back. The sink writes to the
  // descriptor number, so swapping what lies behind it is enough to catch the output.
  const int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  const Sink sink = StderrSink();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&sink] {
      for (int i = 0; i < 100; ++i) sink(std::string(200, 'x') + "\n");
    });
  }
  for (auto& th : threads) th.join();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(fd);
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) EXPECT_EQ(line, std::string(200, 'x'));
  // 4 threads with 100 lines each.
  EXPECT_EQ(count, 400);
  unlink(path);
}

// A handler set within the scope (as a program's preparation sets one that
// reports through its client) is not used once the scope ends.
TEST(ScopedDefaultTest, PutsThePreviousHandlerBack) {
  std::string outer, inner;
  auto sink = [](std::string& to) {
    return HandlerOptions{.add_source = false, .level = nullptr, .sink = [&to](std::string_view l) { to += l; }};
  };
  // Declared after both strings and so destroyed before them: the earlier handler is back before
  // the strings that these sinks refer to are gone.
  const ScopedDefault test_scope;
  SetDefault(NewTextHandler(sink(outer)));
  {
    // Saves the handler that writes to outer, which is why the message after the block lands
    // there.
    const ScopedDefault run;
    SetDefault(NewTextHandler(sink(inner)));
    Info("in the run");
  }
  Info("after the run");
  EXPECT_THAT(inner, ::testing::HasSubstr("msg=\"in the run\""));
  EXPECT_THAT(inner, ::testing::Not(::testing::HasSubstr("after the run")));
  EXPECT_THAT(outer, ::testing::HasSubstr("msg=\"after the run\""));
}

}  // namespace
}  // namespace base::log
