/*
 * Checks SetLogLevel through a text handler whose sink collects the output in a string, so that
 * the tests can compare the text itself.
 */
#include "tools/log/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tools::log {
namespace {

using ::testing::HasSubstr;

class SetLogLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = base::log::Default().GetHandler();
    base::log::HandlerOptions o;
    o.sink = [this](std::string_view line) { lines_ += line; };
    base::log::SetDefault(base::log::NewTextHandler(o));
  }
  // The level and the default handler belong to the whole process, so both are reset for the tests
  // that follow.
  void TearDown() override {
    base::log::ProcessLevel().Set(base::log::Level::kInfo);
    base::log::SetDefault(before_);
  }

  std::string lines_;
  std::shared_ptr<base::log::Handler> before_;
};

TEST_F(SetLogLevelTest, LogsTheNewLevelOnceStored) {
  SetLogLevel(base::log::Level::kDebug);
  EXPECT_EQ(base::log::ProcessLevel().Get(), base::log::Level::kDebug);
  EXPECT_THAT(lines_, HasSubstr(" level=INFO source="));
  EXPECT_THAT(lines_, HasSubstr(" msg=\"set log level\" level=DEBUG\n"));
  base::log::Debug("now shown");
  EXPECT_THAT(lines_, HasSubstr("msg=\"now shown\""));
}

// The level is stored before the record is logged, so WARN already holds back the INFO record.
TEST_F(SetLogLevelTest, ALevelAboveInfoSuppressesItsOwnRecord) {
  SetLogLevel(base::log::Level::kWarn);
  EXPECT_EQ(base::log::ProcessLevel().Get(), base::log::Level::kWarn);
  EXPECT_EQ(lines_, "");
}

}  // namespace
}  // namespace tools::log
