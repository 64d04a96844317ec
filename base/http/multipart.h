// A multipart/form-data writer with the wire form of Go's mime/multipart.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/http/body.h"
#include "base/http/header.h"

namespace base::http {

class MultipartWriter {
 public:
  // Writes to w (not owned) with a fresh random boundary: 30 random bytes
  // as 60 hex digits.
  explicit MultipartWriter(Writer& w);
  MultipartWriter(const MultipartWriter&) = delete;
  MultipartWriter& operator=(const MultipartWriter&) = delete;

  const std::string& Boundary() const { return boundary_; }
  // Fails with Go's "mime: invalid boundary length", "mime: invalid
  // boundary character" or "mime: SetBoundary called after write".
  Result<void> SetBoundary(std::string boundary);
  // "multipart/form-data; boundary=<b>", the boundary quoted when needed.
  std::string FormDataContentType() const;

  // Starts a part with the given header (keys written in sorted order) and
  // returns the writer of its content, valid until the next part or Close.
  Result<Writer*> CreatePart(const Headers& header);
  // form-data part with name and filename, Content-Type application/octet-stream.
  Result<Writer*> CreateFormFile(std::string_view fieldname, std::string_view filename);
  Result<Writer*> CreateFormField(std::string_view fieldname);
  Result<void> WriteField(std::string_view fieldname, std::string_view value);
  // Finishes the last part and writes the closing boundary.
  Result<void> Close();

 private:
  class Part : public Writer {
   public:
    explicit Part(Writer& w) : w_(w) {}
    Result<void> Write(std::string_view data) override;
    // Hands r on to the form's writer (a pipe reads it without a copy).
    Result<void> WriteFrom(BodyReader& r) override;
    bool closed = false;

   private:
    Writer& w_;
  };

  Writer& w_;
  std::string boundary_;
  bool started_ = false;
  Part part_;
};

// A random boundary as Go's randomBoundary makes it.
std::string RandomBoundary();

// A body factory for a streamed form: each call starts form on a thread of
// its own, writing through a pipe with a MultipartWriter on boundary, and
// returns the pipe's reading end. When form succeeds, the closing boundary
// is written and the pipe closed. When it fails, the pipe is closed with its
// error and no closing boundary is written: the reader fails with that
// error, so a transfer ends without completing the form and the receiver
// never takes a part-written form for a whole one. Logging the error is
// form's own business.
BodyFactory MultipartStreamBody(std::string boundary, std::function<Result<void>(MultipartWriter&)> form);

}  // namespace base::http
