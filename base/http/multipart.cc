/*
 * Writes a multipart form to a Writer as it is produced, without holding the form in memory.
 * CreatePart writes the delimiter and header, the returned Part passes content through, and Close
 * writes the final delimiter. One Part object serves the whole form, and its closed flag stops
 * writes between parts and after the end. MultipartStreamBody runs a form callback against a pipe,
 * so the form can be read as a request body.
 */
#include "base/http/multipart.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/http/pipe.h"

namespace base::http {

namespace {

// Go's escapeQuotes.
std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string RandomBoundary() {
  unsigned char buf[30];
  size_t got = 0;
  while (got < sizeof buf) {
    // getrandom may return fewer bytes than asked for, hence the loop.
    ssize_t n = getrandom(buf + got, sizeof buf - got, 0);
    // The kernel's random source failing is beyond recovery, as in Go.
    if (n < 0) std::abort();
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

MultipartWriter::MultipartWriter(Writer& w) : w_(w), boundary_(RandomBoundary()), part_(w) {}

namespace {

Result<void> CheckBoundary(const std::string& boundary) {
  if (boundary.empty() || boundary.size() > 70) return Fail("mime: invalid boundary length");
  for (size_t i = 0; i < boundary.size(); ++i) {
    char c = boundary[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::strchr("'()+_,-./:=?", c) != nullptr || (c == ' ' && i + 1 < boundary.size());
    if (!ok || c == '\0') return Fail("mime: invalid boundary character");
  }
  return {};
}

}  // namespace

Result<void> MultipartWriter::SetBoundary(std::string boundary) {
  if (started_) return Fail("mime: SetBoundary called after write");
  if (auto ok = CheckBoundary(boundary); !ok) return ok;
  boundary_ = std::move(boundary);
  return {};
}

std::string MultipartWriter::FormDataContentType() const {
  std::string b = boundary_;
  // Wrapping in quotes is enough without escaping, because CheckBoundary admits neither a quote
  // nor a backslash.
  if (b.find_first_of("()<>@,;:\\\"/[]?= ") != std::string::npos) b = "\"" + b + "\"";
  return "multipart/form-data; boundary=" + b;
}

Result<Writer*> MultipartWriter::CreatePart(const Headers& header) {
  std::string b;
  if (started_) {
    part_.closed = true;
    // The leading CRLF belongs to the delimiter, not to the previous part's content. The first
    // part has nothing before it to end.
    b = "\r\n--" + boundary_ + "\r\n";
  } else {
    b = "--" + boundary_ + "\r\n";
  }
  // Go writes the keys sorted, each key's values in order.
  std::multimap<std::string, std::string> sorted;
  // A multimap keeps equal keys in insertion order, so repeated fields stay in sequence.
  for (const auto& [k, v] : header.Entries()) sorted.emplace(k, v);
  for (const auto& [k, v] : sorted) b += k + ": " + v + "\r\n";
  b += "\r\n";
  // Set before the write, so the boundary is fixed even if that write fails.
  started_ = true;
  if (auto r = w_.Write(b); !r) return Fail(r.error());
  // Reopens the shared Part only once its header is out. Pointers from earlier calls refer to this
  // same object, so they must not be used for the old part.
  part_.closed = false;
  return &part_;
}

Result<Writer*> MultipartWriter::CreateFormFile(std::string_view fieldname, std::string_view filename) {
  Headers h;
  h.Set("Content-Disposition",
        "form-data; name=\"" + EscapeQuotes(fieldname) + "\"; filename=\"" + EscapeQuotes(filename) + "\"");
  h.Set("Content-Type", "application/octet-stream");
  return CreatePart(h);
}

Result<Writer*> MultipartWriter::CreateFormField(std::string_view fieldname) {
  Headers h;
  h.Set("Content-Disposition", "form-data; name=\"" + EscapeQuotes(fieldname) + "\"");
  return CreatePart(h);
}

Result<void> MultipartWriter::WriteField(std::string_view fieldname, std::string_view value) {
  auto p = CreateFormField(fieldname);
  if (!p) return Fail(p.error());
  return (*p)->Write(value);
}

Result<void> MultipartWriter::Close() {
  part_.closed = true;
  started_ = true;
  return w_.Write("\r\n--" + boundary_ + "--\r\n");
}

Result<void> MultipartWriter::Part::Write(std::string_view data) {
  if (closed) return Fail("multipart: can't write to finished part");
  return w_.Write(data);
}

Result<void> MultipartWriter::Part::WriteFrom(BodyReader& r) {
  if (closed) return Fail("multipart: can't write to finished part");
  return w_.WriteFrom(r);
}

BodyFactory MultipartStreamBody(std::string boundary, std::function<Result<void>(MultipartWriter&)> form) {
  return [boundary, form]() -> Result<std::unique_ptr<BodyReader>> {
    // A bad boundary fails the factory call itself, before any stream is started.
    if (auto ok = CheckBoundary(boundary); !ok) return Fail(ok.error());
    // Each stream gets its own copy of boundary and form. form runs again for every body made, so
    // it must be able to produce its content more than once.
    return StreamBody([boundary, form](PipeWriter& pw) {
      MultipartWriter mw(pw);
      if (auto ok = mw.SetBoundary(boundary); !ok) return pw.CloseWithError(ok.error());
      if (auto written = form(mw); !written) return pw.CloseWithError(written.error());
      if (auto closed = mw.Close(); !closed) pw.CloseWithError(closed.error());
    });
  };
}

}  // namespace base::http
