/*
 * Checks delivery order, failure containment and nested notification of Subject, and the text and
 * matching of events. The listeners append their names to a local vector, so one comparison shows
 * both who ran and in which order. No test reaches a server, which is why the subjects get a null
 * client.
 */
#include "client/event/subject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace client::event {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Captures the process log for one test.
class LogCapture {
 public:
  LogCapture() {
    base::log::HandlerOptions o;
    o.add_source = false;
    // The sink points into this object, so the destructor must put another default handler in
    // place before text_ goes away.
    o.sink = [this](std::string_view line) { text_ += line; };
    base::log::SetDefault(base::log::NewTextHandler(o));
  }
  ~LogCapture() { base::log::SetDefault(base::log::NewTextHandler({})); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

TEST(SubjectTest, NotifiesMatchingObserversByPriorityAndSurvivesFailures) {
  LogCapture log;
  Subject subject(nullptr, std::chrono::seconds(1));
  std::vector<std::string> calls;
  // The name is recorded before the throw, so a failing listener still shows up in calls.
  auto listener = [&](std::string id, int priority, std::vector<EventType> types, bool fail = false) {
    return std::make_shared<SimpleListener>(id, priority, std::move(types), [&calls, id, fail](api::Client*, Event&) {
      calls.push_back(id);
      if (fail) throw std::runtime_error("listener " + id + " broke");
    });
  };
  subject.Subscribe(listener("late", 30, {kRestartedAPI}));
  subject.Subscribe(listener("broken", 20, {kRestartedAPI}, true));
  subject.Subscribe(listener("early", 5, {"other", kRestartedAPI}));
  subject.Subscribe(listener("other", 1, {"other"}));
  subject.Subscribe(listener("late", 30, {kRestartedAPI}));  // replaces the first "late"
  // Five subscriptions leave four observers, because "late" was stored twice under one key.
  EXPECT_EQ(subject.Size(), 4u);

  BaseEvent e(kRestartedAPI, base::Time{});
  subject.Notify(e);
  // The priorities run 5, 20, 30. "other" has the lowest, 1, but does not match this type, and the
  // throw from "broken" does not keep "late" from running.
  EXPECT_THAT(calls, ElementsAre("early", "broken", "late"));
  EXPECT_THAT(log.Text(), HasSubstr("msg=\"(recover) failed to call observer#OnEvent\" id=broken "
                                    "err=\"listener broken broke\" stack="));

  subject.Clear();
  calls.clear();
  subject.Notify(e);
  EXPECT_TRUE(calls.empty());
}

// mu_ is not recursive, so the nested Notify would lock up if the outer one still held it during
// delivery.
TEST(SubjectTest, AnObserverMayNotifyTheSubjectItRunsIn) {
  Subject subject(nullptr, std::chrono::seconds(1));
  std::vector<std::string> calls;
  subject.Subscribe(
      std::make_shared<SimpleListener>("outer", 1, std::vector<EventType>{kRestartedAPI}, [&](api::Client*, Event&) {
        calls.push_back("outer");
        BaseEvent inner("inner", base::Time{});
        subject.Notify(inner);
      }));
  subject.Subscribe(std::make_shared<SimpleListener>("inner", 2, std::vector<EventType>{"inner"},
                                                     [&](api::Client*, Event&) { calls.push_back("inner"); }));
  BaseEvent e(kRestartedAPI, base::Time{});
  subject.Notify(e);
  EXPECT_THAT(calls, ElementsAre("outer", "inner"));
}

TEST(EventTest, TextFormsAndMatching) {
  base::Time t;
  t.sec = 1765800000;  // 2025-12-15T12:00:00Z
  t.nsec = 123;
  // The 123 nanoseconds leave no trace in the text, which stops at whole seconds.
  EXPECT_EQ(BaseEvent(kRestartedAPI, t).String(), "type=restartedAPI (2025-12-15T12:00:00Z)");
  UpdatedSystemSettingEvent u(kUpdatedSystemSetting, t, "sourceOpenLDAP");
  EXPECT_EQ(u.String(), "type=updatedSystemSetting section=sourceOpenLDAP (2025-12-15T12:00:00Z)");

  UpdatedSystemSettingListener l("id", 1, kUpdatedSystemSetting, "sourceOpenLDAP", nullptr);
  EXPECT_TRUE(l.Match(u));
  // Section names are compared with case, so the lower-case spelling is a different section.
  EXPECT_FALSE(l.Match(UpdatedSystemSettingEvent(kUpdatedSystemSetting, t, "sourceopenldap")));
  // The type alone is not enough: a plain BaseEvent has no section to compare.
  EXPECT_FALSE(l.Match(BaseEvent(kUpdatedSystemSetting, t)));
}

}  // namespace
}  // namespace client::event
