// HTTP header fields kept in arrival order, looked up ignoring case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::http {

// textproto.CanonicalMIMEHeaderKey: "content-type" -> "Content-Type". Keys
// with characters outside the token set are returned unchanged.
std::string CanonicalHeaderKey(std::string_view key);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Add and Set store the key in canonical form, as Go's Header does.
  void Add(std::string_view key, std::string_view value);
  void Set(std::string_view key, std::string_view value);
  void Del(std::string_view key);
  // The first value, or "" when absent.
  std::string Get(std::string_view key) const;
  std::vector<std::string> Values(std::string_view key) const;
  bool Has(std::string_view key) const;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// ASCII-only case folding and white-space trimming for protocol text.
std::string AsciiLower(std::string_view s);
std::string TrimSpace(std::string_view s);

// RFC 7230 token characters (valid in header names and methods).
bool IsTokenChar(char c);
bool ValidHeaderName(std::string_view name);
// No control characters other than horizontal tab: keeps CR/LF out of the wire.
bool ValidHeaderValue(std::string_view value);

}  // namespace base::http
