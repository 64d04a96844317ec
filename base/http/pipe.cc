#include "base/http/pipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace base::http {

struct PipeState {
  std::mutex write_mu;  // one writer at a time, like Go's wrMu
  std::mutex mu;
  std::condition_variable cv;
  const char* data = nullptr;  // the pending write, consumed by readers
  size_t len = 0;
  BodyReader* source = nullptr;     // the pending WriteFrom, read by readers
  bool source_busy = false;         // a reader is inside source->Read
  std::optional<Error> source_err;  // how source failed
  bool reader_closed = false;
  bool writer_closed = false;
  std::optional<Error> reader_err;  // what writers get after the reader closed
  std::optional<Error> writer_err;  // what readers get; none means end of body

  // Go's writeCloseError: the reader's error unless we closed first.
  Error WriteCloseError() const { return reader_closed && !writer_closed && reader_err ? *reader_err : kErrClosedPipe; }
};

std::pair<std::unique_ptr<PipeReader>, std::unique_ptr<PipeWriter>> NewPipe() {
  auto s = std::make_shared<PipeState>();
  return {std::make_unique<PipeReader>(s), std::make_unique<PipeWriter>(s)};
}

Result<size_t> PipeReader::Read(char* buf, size_t n) {
  std::unique_lock lock(s_->mu);
  for (;;) {
    s_->cv.wait(lock, [&] {
      return s_->len > 0 || (s_->source != nullptr && !s_->source_busy) || s_->reader_closed || s_->writer_closed;
    });
    if (s_->reader_closed) return Fail(kErrClosedPipe);
    if (s_->source != nullptr) {
      // The writer waits while the source is read, outside the lock: its
      // bytes go from the source into buf directly.
      BodyReader* source = s_->source;
      s_->source_busy = true;
      lock.unlock();
      auto got = source->Read(buf, n);
      lock.lock();
      s_->source_busy = false;
      if (got && *got > 0) return *got;
      if (!got) s_->source_err = got.error();
      s_->source = nullptr;
      s_->cv.notify_all();
      continue;  // on to whatever the writer does next
    }
    if (s_->len == 0) {
      if (s_->writer_err) return Fail(*s_->writer_err);
      return 0;
    }
    size_t k = std::min(n, s_->len);
    std::memcpy(buf, s_->data, k);
    s_->data += k;
    s_->len -= k;
    if (s_->len == 0) s_->cv.notify_all();
    return k;
  }
}

void PipeReader::Close() { CloseWithError(kErrClosedPipe); }

void PipeReader::CloseWithError(Error err) {
  {
    std::lock_guard lock(s_->mu);
    if (s_->reader_closed) return;
    s_->reader_closed = true;
    s_->reader_err = std::move(err);
  }
  s_->cv.notify_all();
}

Result<void> PipeWriter::Write(std::string_view data) {
  std::lock_guard wlock(s_->write_mu);
  std::unique_lock lock(s_->mu);
  if (s_->reader_closed || s_->writer_closed) return Fail(s_->WriteCloseError());
  // An empty write would read as the end of the body; it has nothing to hand over.
  if (data.empty()) return {};
  s_->data = data.data();
  s_->len = data.size();
  s_->cv.notify_all();
  s_->cv.wait(lock, [&] { return s_->len == 0 || s_->reader_closed || s_->writer_closed; });
  bool taken = s_->len == 0;
  s_->data = nullptr;
  s_->len = 0;
  if (!taken) return Fail(s_->WriteCloseError());
  return {};
}

Result<void> PipeWriter::WriteFrom(BodyReader& r) {
  std::lock_guard wlock(s_->write_mu);
  std::unique_lock lock(s_->mu);
  if (s_->reader_closed || s_->writer_closed) return Fail(s_->WriteCloseError());
  s_->source = &r;
  s_->source_err.reset();
  s_->cv.notify_all();
  // A reader inside r.Read is waited for even once the pipe is closed: r
  // must not be used after this returns.
  s_->cv.wait(lock, [&] { return !s_->source_busy && (s_->source == nullptr || s_->reader_closed); });
  const bool used_up = s_->source == nullptr;
  s_->source = nullptr;
  if (!used_up) return Fail(s_->WriteCloseError());
  if (s_->source_err) return Fail(*std::exchange(s_->source_err, std::nullopt));
  return {};
}

void PipeWriter::Close() {
  std::lock_guard lock(s_->mu);
  if (s_->writer_closed) return;
  s_->writer_closed = true;
  s_->cv.notify_all();
}

void PipeWriter::CloseWithError(Error err) {
  std::lock_guard lock(s_->mu);
  if (s_->writer_closed) return;
  s_->writer_closed = true;
  s_->writer_err = std::move(err);
  s_->cv.notify_all();
}

namespace {

class StreamReader : public BodyReader {
 public:
  StreamReader(std::unique_ptr<PipeReader> r, std::thread t) : r_(std::move(r)), t_(std::move(t)) {}
  ~StreamReader() override {
    r_->Close();
    if (t_.joinable()) t_.join();
  }
  Result<size_t> Read(char* buf, size_t n) override { return r_->Read(buf, n); }

 private:
  std::unique_ptr<PipeReader> r_;
  std::thread t_;
};

}  // namespace

std::unique_ptr<BodyReader> StreamBody(std::function<void(PipeWriter&)> produce) {
  auto [r, w] = NewPipe();
  std::thread t([w = std::move(w), produce = std::move(produce)]() mutable {
    produce(*w);
    w->Close();
  });
  return std::make_unique<StreamReader>(std::move(r), std::move(t));
}

}  // namespace base::http
