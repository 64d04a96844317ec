// The pull reader: Go's grammar and nesting limit, checked in one pass
// without building anything. Its only error is "bad syntax"; the scanner in
// parse.cc produces the texts.
#include <array>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "base/json/scan.h"

namespace base::json {
namespace {

constexpr size_t kMaxDepth = 10000;  // as the scanner's

// Bytes of a string's content that need a closer look: the closing quote,
// a backslash, control characters (invalid) and bytes of multi-byte
// UTF-8 sequences (which may be invalid).
constexpr auto kStringStop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const Error kSyntax("json: bad syntax");  // compared by identity; never shown

}  // namespace

std::unexpected<Error> Reader::SyntaxError() { return Fail(kSyntax); }

bool Reader::IsSyntaxError(const Error& e) { return e == kSyntax; }

void Reader::SkipSpace() {
  while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
}

bool Reader::Peek(Node::Kind& kind) {
  SkipSpace();
  if (i_ >= s_.size()) return false;
  switch (s_[i_]) {
    case '{':
      kind = Node::Kind::kObject;
      return true;
    case '[':
      kind = Node::Kind::kArray;
      return true;
    case '"':
      kind = Node::Kind::kString;
      return true;
    case 't':
    case 'f':
      kind = Node::Kind::kBool;
      return true;
    case 'n':
      kind = Node::Kind::kNull;
      return true;
    default:
      if (s_[i_] == '-' || IsDigit(s_[i_])) {
        kind = Node::Kind::kNumber;
        return true;
      }
      return false;
  }
}

bool Reader::ScanWord(std::string_view word) {
  if (s_.size() - i_ < word.size() || s_.compare(i_, word.size(), word) != 0) return false;
  i_ += word.size();
  return true;
}

bool Reader::ReadNull() {
  SkipSpace();
  return ScanWord("null");
}

bool Reader::ReadBool(bool& b) {
  SkipSpace();
  if (ScanWord("true")) {
    b = true;
    return true;
  }
  b = false;
  return ScanWord("false");
}

bool Reader::ScanNumber() {
  const size_t n = s_.size();
  if (i_ < n && s_[i_] == '-') ++i_;
  if (i_ >= n || !IsDigit(s_[i_])) return false;
  if (s_[i_] == '0') {
    ++i_;
  } else {
    while (i_ < n && IsDigit(s_[i_])) ++i_;
  }
  if (i_ < n && s_[i_] == '.') {
    ++i_;
    if (i_ >= n || !IsDigit(s_[i_])) return false;
    while (i_ < n && IsDigit(s_[i_])) ++i_;
  }
  if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
    ++i_;
    if (i_ < n && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= n || !IsDigit(s_[i_])) return false;
    while (i_ < n && IsDigit(s_[i_])) ++i_;
  }
  return true;
}

bool Reader::ReadNumber(std::string_view& literal) {
  SkipSpace();
  const size_t start = i_;
  if (!ScanNumber()) return false;
  literal = s_.substr(start, i_ - start);
  return true;
}

// At an opening quote: checks the string and leaves i_ after its closing
// quote. content is what lies between the quotes; plain says it is ASCII
// without escapes, so that it is its own unescaped value.
bool Reader::ScanString(std::string_view& content, bool& plain) {
  const char* const data = s_.data();
  const size_t n = s_.size();
  const size_t start = ++i_;
  plain = true;
  while (true) {
    while (i_ < n && !kStringStop[static_cast<unsigned char>(data[i_])]) ++i_;
    if (i_ >= n) return false;
    const auto c = static_cast<unsigned char>(data[i_]);
    if (c == '"') break;
    if (c < 0x20) return false;
    plain = false;
    if (c >= 0x80) {
      ++i_;
      continue;
    }
    // A backslash: one of Go's escapes.
    if (++i_ >= n) return false;
    if (IsSimpleEscape(data[i_])) {
      ++i_;
    } else if (data[i_] == 'u') {
      if (n - i_ < 5) return false;
      for (size_t k = 1; k <= 4; ++k) {
        if (!IsHex(data[i_ + k])) return false;
      }
      i_ += 5;
    } else {
      return false;
    }
  }
  content = s_.substr(start, i_ - start);
  ++i_;
  return true;
}

bool Reader::NextString(std::string_view& content, bool& plain) {
  SkipSpace();
  if (i_ >= s_.size() || s_[i_] != '"') return false;
  return ScanString(content, plain);
}

bool Reader::ReadString(std::string& out) {
  std::string_view content;
  bool plain = false;
  if (!NextString(content, plain)) return false;
  if (plain) {
    out.assign(content);
  } else {
    UnquoteInto(out, content, true);
  }
  return true;
}

bool Reader::ReadStringView(std::string_view& out) {
  std::string_view content;
  bool plain = false;
  if (!NextString(content, plain)) return false;
  if (plain) {
    out = content;
  } else {
    UnquoteInto(scratch_, content, true);
    out = scratch_;
  }
  return true;
}

bool Reader::Open() {
  if (++depth_ > kMaxDepth) return false;
  ++i_;
  opened_ = true;
  return true;
}

bool Reader::BeginObject() {
  SkipSpace();
  if (i_ >= s_.size() || s_[i_] != '{') return false;
  return Open();
}

bool Reader::BeginArray() {
  SkipSpace();
  if (i_ >= s_.size() || s_[i_] != '[') return false;
  return Open();
}

// Past the separator before a container's next entry, or its closing
// bracket (more is then false).
bool Reader::Separate(char close, bool& more) {
  SkipSpace();
  if (i_ >= s_.size()) return false;
  const bool first = opened_;
  opened_ = false;
  more = s_[i_] != close;
  if (!more) {
    ++i_;
    --depth_;
    return true;
  }
  if (!first) {
    if (s_[i_] != ',') return false;
    ++i_;
  }
  return true;
}

bool Reader::NextMember(bool& more, std::string_view& key) {
  if (!Separate('}', more)) return false;
  if (!more) return true;
  if (!ReadStringView(key)) return false;
  SkipSpace();
  if (i_ >= s_.size() || s_[i_] != ':') return false;
  ++i_;
  return true;
}

bool Reader::NextElement(bool& more) { return Separate(']', more); }

bool Reader::Skip(std::string_view* span) {
  SkipSpace();
  const size_t start = i_;
  const size_t depth = depth_;
  const size_t n = s_.size();
  skip_stack_.clear();
  std::string_view content;
  bool plain = false;
  // Alternates between a value and what follows it, as the scanner does.
  while (true) {
    // A value.
    SkipSpace();
    if (i_ >= n) return false;
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      if (++depth_ > kMaxDepth) return false;
      ++i_;
      SkipSpace();
      if (i_ >= n) return false;
      if (s_[i_] == (c == '{' ? '}' : ']')) {
        ++i_;
        --depth_;
      } else {
        skip_stack_.push_back(c);
        if (c == '{') {
          if (s_[i_] != '"' || !ScanString(content, plain)) return false;
          SkipSpace();
          if (i_ >= n || s_[i_] != ':') return false;
          ++i_;
        }
        continue;
      }
    } else if (c == '"') {
      if (!ScanString(content, plain)) return false;
    } else if (c == 't') {
      if (!ScanWord("true")) return false;
    } else if (c == 'f') {
      if (!ScanWord("false")) return false;
    } else if (c == 'n') {
      if (!ScanWord("null")) return false;
    } else if (!ScanNumber()) {
      return false;
    }
    // What follows it: separators and closing brackets.
    while (true) {
      if (skip_stack_.empty()) {
        if (span) *span = s_.substr(start, i_ - start);
        return depth_ == depth;
      }
      SkipSpace();
      if (i_ >= n) return false;
      const char d = s_[i_++];
      if (skip_stack_.back() == '{') {
        if (d == '}') {
          skip_stack_.pop_back();
          --depth_;
          continue;
        }
        if (d != ',') return false;
        SkipSpace();
        if (i_ >= n || s_[i_] != '"' || !ScanString(content, plain)) return false;
        SkipSpace();
        if (i_ >= n || s_[i_] != ':') return false;
        ++i_;
        break;
      }
      if (d == ']') {
        skip_stack_.pop_back();
        --depth_;
        continue;
      }
      if (d != ',') return false;
      break;
    }
  }
}

bool Reader::ReadNode(Node& node) {
  std::string_view span;
  if (!Skip(&span)) return false;
  auto parsed = Parse(span);  // checked already: cannot fail
  if (!parsed) return false;
  node = std::move(*parsed);
  return true;
}

bool Reader::AtEnd() {
  SkipSpace();
  return i_ == s_.size();
}

}  // namespace base::json
