#include "base/http/pipe.h"

#include <gtest/gtest.h>

#include <thread>

namespace base::http {
namespace {

TEST(PipeTest, WriteBlocksUntilReadersTakeEverything) {
  auto [r, w] = NewPipe();
  std::thread writer([&w] {
    ASSERT_TRUE(w->Write("hello world"));
    ASSERT_TRUE(w->Write(""));
    w->Close();
  });
  std::string got;
  char buf[4];
  for (;;) {
    auto n = r->Read(buf, sizeof buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    got.append(buf, *n);
  }
  writer.join();
  EXPECT_EQ(got, "hello world");
}

TEST(PipeTest, ClosingOneSideFailsTheOther) {
  {
    auto [r, w] = NewPipe();
    std::thread writer([&w] {
      auto res = w->Write("never read");
      ASSERT_FALSE(res);
      EXPECT_TRUE(res.error().Is(kErrClosedPipe));
      EXPECT_EQ(res.error().Text(), "io: read/write on closed pipe");
    });
    r->Close();
    writer.join();
    char c;
    EXPECT_TRUE(r->Read(&c, 1).error().Is(kErrClosedPipe));
  }
  {
    auto [r, w] = NewPipe();
    Error boom("boom");
    w->CloseWithError(boom);
    w->CloseWithError(Error("second close is ignored"));
    char c;
    EXPECT_TRUE(r->Read(&c, 1).error().Is(boom));
  }
  {
    auto [r, w] = NewPipe();
    Error stop("stop");
    r->CloseWithError(stop);
    EXPECT_TRUE(w->Write("x").error().Is(stop));
    w->Close();
    EXPECT_TRUE(w->Write("x").error().Is(kErrClosedPipe));
  }
}

TEST(PipeTest, DroppingAStreamStopsItsProducer) {
  std::atomic<bool> saw_closed{false};
  {
    auto body = StreamBody([&](PipeWriter& w) {
      for (;;) {
        if (auto r = w.Write(std::string(1024, 'x')); !r) {
          saw_closed = r.error().Is(kErrClosedPipe);
          return;
        }
      }
    });
    char buf[10];
    ASSERT_EQ(*body->Read(buf, sizeof buf), 10u);
  }  // the reader's end joins the producer, so the flag is final here
  EXPECT_TRUE(saw_closed);
}

}  // namespace
}  // namespace base::http
