// A synchronous in-memory pipe (Go's io.Pipe): each Write blocks until
// readers have taken all of its bytes, so nothing is buffered in between and
// memory stays flat whatever passes through. WriteFrom hands a source over
// instead of bytes: readers then read it straight into their own buffers,
// and the writer waits until it is used up.
#pragma once

#include <memory>
#include <utility>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/http/body.h"

namespace base::http {

// Returned by reads and writes on a pipe that is closed on that side, and by
// writes after the reader closed.
inline const Error kErrClosedPipe("io: read/write on closed pipe");

struct PipeState;

class PipeReader : public BodyReader {
 public:
  explicit PipeReader(std::shared_ptr<PipeState> s) : s_(std::move(s)) {}
  ~PipeReader() override { Close(); }
  Result<size_t> Read(char* buf, size_t n) override;
  // Later writes fail with ErrClosedPipe.
  void Close();
  // Later writes fail with err. Only the first close counts.
  void CloseWithError(Error err);

 private:
  std::shared_ptr<PipeState> s_;
};

class PipeWriter : public Writer {
 public:
  explicit PipeWriter(std::shared_ptr<PipeState> s) : s_(std::move(s)) {}
  ~PipeWriter() override { Close(); }
  Result<void> Write(std::string_view data) override;
  // Blocks until readers have read r to its end (r's 0) or r failed (its
  // error, which readers do not see: they wait for what the writer does
  // next, as after a Write). Readers call r.Read on their own thread while
  // this waits.
  Result<void> WriteFrom(BodyReader& r) override;
  // Readers see the end of the body once the written bytes are taken.
  void Close();
  // Readers get err. Only the first close counts.
  void CloseWithError(Error err);

 private:
  std::shared_ptr<PipeState> s_;
};

std::pair<std::unique_ptr<PipeReader>, std::unique_ptr<PipeWriter>> NewPipe();

// Runs produce on a thread of its own, writing into a new pipe, and returns
// the pipe's reading end. The writing end is closed when produce returns.
// Destroying the reader closes the pipe (so a blocked produce fails with
// ErrClosedPipe) and waits for the thread: the producer never outlives the
// body it feeds.
std::unique_ptr<BodyReader> StreamBody(std::function<void(PipeWriter&)> produce);

}  // namespace base::http
