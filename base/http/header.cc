/*
 * Stores header fields as a flat list and supplies the ASCII text rules for names and values. Add
 * puts names into canonical form, while lookups and Del fold case, so a name finds its entries
 * however the caller spells it. Repeated names stay separate entries in insertion order. Add and
 * Set check neither names nor values; ValidHeaderName and ValidHeaderValue are separate calls.
 */
#include "base/http/header.h"

#include <algorithm>
#include <cstring>

namespace base::http {

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string TrimSpace(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating NUL of its string, so '\0' has to be ruled out first.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool ValidHeaderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

bool ValidHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // without this cast.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

std::string CanonicalHeaderKey(std::string_view key) {
  std::string out(key);
  for (char c : key) {
    // Go leaves keys with spaces or other non-token bytes alone.
    if (!IsTokenChar(c)) return out;
  }
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The next letter is upper case only right after a dash: "x-REQUEST-id" becomes
    // "X-Request-Id".
    upper = c == '-';
  }
  return out;
}

void Headers::Add(std::string_view key, std::string_view value) {
  entries_.emplace_back(CanonicalHeaderKey(key), std::string(value));
}

void Headers::Set(std::string_view key, std::string_view value) {
  // Drops every entry of that name, so the new value goes to the end of the list, not into the old
  // position.
  Del(key);
  Add(key, value);
}

void Headers::Del(std::string_view key) {
  std::erase_if(entries_, [&](const Entry& e) { return EqualFold(e.first, key); });
}

std::string Headers::Get(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (EqualFold(k, key)) return v;
  }
  // An entry with an empty value gives the same result; Has tells the two apart.
  return "";
}

std::vector<std::string> Headers::Values(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : entries_) {
    if (EqualFold(k, key)) out.push_back(v);
  }
  return out;
}

bool Headers::Has(std::string_view key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return EqualFold(e.first, key); });
}

}  // namespace base::http
