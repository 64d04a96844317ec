// Streaming request bodies and the writer side of producers (io.Reader and
// io.Writer in spirit).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/core/function.h"

namespace base::http {

class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Reads up to n bytes into buf. Returns the count, 0 at the end of the
  // body, or the error that ended it. May block until data is available.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data or fails.
  virtual Result<void> Write(std::string_view data) = 0;
  // Writes everything r yields up to its end, or fails with r's error or
  // the writer's own (io.ReaderFrom in spirit). This one reads r through a
  // buffer of its own; a writer that can hand r to whoever takes its bytes
  // (a pipe) does so instead, and r's bytes then go straight into the
  // taker's buffer without a copy in between.
  virtual Result<void> WriteFrom(BodyReader& r);
};

// Produces a fresh body for each send (retries, 307/308 redirects).
using BodyFactory = std::function<Result<std::unique_ptr<BodyReader>>()>;

// A replayable body over bytes held in memory.
BodyFactory BytesBody(std::string bytes);

// Reads the rest of r into memory.
Result<std::string> ReadAll(BodyReader& r);

}  // namespace base::http
