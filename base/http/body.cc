/*
 * Serves in-memory bytes through readers and drains readers into a writer or a string; a read of
 * zero bytes means the end, and the first error stops the loop and is passed on.
 */
#include "base/http/body.h"

#include <algorithm>
#include <cstring>

namespace base::http {

namespace {

class BytesReader : public BodyReader {
 public:
  explicit BytesReader(std::shared_ptr<const std::string> b) : bytes_(std::move(b)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // Once all bytes are handed out k is 0, the end signal the loops below wait for.
    size_t k = std::min(n, bytes_->size() - pos_);
    std::memcpy(buf, bytes_->data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t pos_ = 0;
};

}  // namespace

BodyFactory BytesBody(std::string bytes) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  // Each call starts a new reader at position 0 over the same shared bytes, so the body can be
  // read again without a copy.
  return [shared]() -> Result<std::unique_ptr<BodyReader>> { return std::make_unique<BytesReader>(shared); };
}

Result<void> Writer::WriteFrom(BodyReader& r) {
  constexpr size_t kPiece = 256 * 1024;
  std::unique_ptr<char[]> buf(new char[kPiece]);
  for (;;) {
    auto n = r.Read(buf.get(), kPiece);
    if (!n) return Fail(n.error());
    if (*n == 0) return {};
    if (auto w = Write(std::string_view(buf.get(), *n)); !w) return w;
  }
}

Result<std::string> ReadAll(BodyReader& r) {
  std::string out;
  char buf[16384];
  for (;;) {
    auto n = r.Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace base::http
