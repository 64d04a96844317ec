#include "base/http/pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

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

// A source that yields `text` in pieces of at most `piece` bytes, then
// ends or fails, and remembers the buffers it was asked to fill.
class Source : public BodyReader {
 public:
  Source(std::string text, size_t piece, std::optional<Error> fail = std::nullopt)
      : text_(std::move(text)), piece_(piece), fail_(std::move(fail)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    buffers.push_back(buf);
    if (pos_ == text_.size()) {
      if (fail_) return Fail(*fail_);
      return 0;
    }
    size_t k = std::min({n, piece_, text_.size() - pos_});
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  std::vector<const char*> buffers;

 private:
  std::string text_;
  size_t piece_;
  std::optional<Error> fail_;
  size_t pos_ = 0;
};

// WriteFrom hands the source to the reader, which reads it into its own
// buffer: the bytes keep their place between the writes around them, and
// a failing source fails the writer only.
TEST(PipeTest, WriteFromLetsTheReaderReadTheSourceItself) {
  auto [r, w] = NewPipe();
  const Error boom("boom");
  Source whole("bcdef", 2);
  Source failing("xy", 8, boom);
  std::optional<Error> failed;
  std::thread writer([&, w = w.get()] {
    ASSERT_TRUE(w->Write("a"));
    ASSERT_TRUE(w->WriteFrom(whole));
    auto f = w->WriteFrom(failing);
    if (!f) failed = f.error();
    ASSERT_TRUE(w->Write("g"));
    w->Close();
  });
  std::string got;
  char buf[64];
  std::vector<const char*> given;
  for (;;) {
    auto n = r->Read(buf, sizeof buf);
    ASSERT_TRUE(n) << n.error().Text();
    if (*n == 0) break;
    got.append(buf, *n);
  }
  writer.join();
  EXPECT_EQ(got, "abcdefxyg");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->Is(boom));
  for (const char* b : whole.buffers) EXPECT_EQ(b, buf);  // no copy in between
  EXPECT_EQ(whole.buffers.size(), 4u);                    // three pieces and the end
}

TEST(PipeTest, WriteFromFailsWhenTheReaderGoes) {
  auto [r, w] = NewPipe();
  Source endless(std::string(1 << 20, 'x'), 10);
  std::thread writer([&, w = w.get()] {
    auto res = w->WriteFrom(endless);
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().Is(kErrClosedPipe));
  });
  char buf[10];
  ASSERT_EQ(*r->Read(buf, sizeof buf), 10u);
  r->Close();
  writer.join();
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
