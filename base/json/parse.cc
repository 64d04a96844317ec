// The JSON reader: Go's scanner grammar and error texts, without recursion
// so that deep nesting cannot exhaust the stack.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/gotext/strconv.h"
#include "base/json/json.h"
#include "base/json/scan.h"

namespace base::json {
namespace {

// Turns JSON text into a Node tree, or only checks it, and writes a tree back as compact text.
// Scanner walks the bytes once as a small state machine and reports each token to a builder:
// NodeBuilder assembles the tree for Parse, while NullBuilder drops the events for Check, so both
// accept the same texts with the same errors. The scanner hands over string contents still
// escaped, and UnquoteInto decodes them afterwards, relying on the escapes having been checked.
// NodeText goes the other way, using the literals that Node keeps.
constexpr size_t kMaxDepth = 10000;  // as Go's scanner

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that IsHex accepts; anything else falls through to the last line and gives a
// meaningless number.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The four hex digits of a \u escape at s[i..], or -1.
int32_t GetU4(std::string_view s, size_t i) {
  // Six characters are needed, backslash and u included, so asking at or near the end of the
  // string yields -1 rather than reading past it. UnquoteInto relies on this when it looks for a
  // second surrogate that may not be there.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int32_t r = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if (!IsHex(s[k])) return -1;
    r = r * 16 + HexValue(s[k]);
  }
  return r;
}

// The scanner proper. It reports values to a builder:
//   Null(), Bool(b), Number(literal), String(content, has_escapes),
//   BeginObject(), Key(content, has_escapes), EndObject(), BeginArray(), EndArray().
// At the end of the input it behaves as Go's scanner does when fed one more
// space: a token cut short reports "invalid character ' ' ...", anything
// else "unexpected end of JSON input".
template <class Builder>
class Scanner {
 public:
  Scanner(std::string_view s, Builder& b) : s_(s), b_(b) {}

  // Each turn of the loop handles one state: a value is due, a key is due, or a value has just
  // ended. Nesting lives in stack_ alone, and the only successful return is in kAfterValue with
  // that stack empty and no input left.
  Result<void> Run() {
    enum class Next { kValue, kKey, kAfterValue };
    Next next = Next::kValue;
    while (true) {
      switch (next) {
        case Next::kValue: {
          SkipSpace();
          if (i_ == s_.size()) return Fail(UnexpectedEnd());
          const char c = s_[i_];
          if (c == '{' || c == '[') {
            stack_.push_back(c);
            // The check follows the push, so 10000 open containers pass and the 10001st bracket
            // fails.
            if (stack_.size() > kMaxDepth) return Fail(InvalidChar(c, "exceeded max depth"));
            ++i_;
            // An empty container has to be recognised here, because a closing bracket is not
            // accepted where a value or key is due. That is also what refuses trailing commas: in
            // [1,] the bracket after the comma meets kValue and fails as "looking for beginning of
            // value".
            SkipSpace();
            if (i_ == s_.size()) return Fail(UnexpectedEnd());
            if (c == '{') {
              b_.BeginObject();
              if (s_[i_] == '}') {
                ++i_;
                Close();
                next = Next::kAfterValue;
              } else {
                next = Next::kKey;
              }
            } else {
              // When the array is not empty, next stays kValue, so the following turn reads the
              // first element.
              b_.BeginArray();
              if (s_[i_] == ']') {
                ++i_;
                Close();
                next = Next::kAfterValue;
              }
            }
            break;
          }
          if (auto r = ScanScalar(c); !r) return r;
          next = Next::kAfterValue;
          break;
        }
        case Next::kKey: {
          SkipSpace();
          if (i_ == s_.size()) return Fail(UnexpectedEnd());
          if (s_[i_] != '"') return Fail(InvalidChar(s_[i_], "looking for beginning of object key string"));
          auto content = ScanString();
          if (!content) return Fail(content.error());
          b_.Key(content->first, content->second);
          SkipSpace();
          if (i_ == s_.size()) return Fail(UnexpectedEnd());
          if (s_[i_] != ':') return Fail(InvalidChar(s_[i_], "after object key"));
          ++i_;
          next = Next::kValue;
          break;
        }
        case Next::kAfterValue: {
          SkipSpace();
          if (stack_.empty()) {
            if (i_ < s_.size()) return Fail(InvalidChar(s_[i_], "after top-level value"));
            return {};
          }
          if (i_ == s_.size()) return Fail(UnexpectedEnd());
          // Closing a container leaves next at kAfterValue, since the closed container is itself a
          // finished value of its parent. A run such as ]]} is therefore consumed one bracket per
          // turn.
          const char c = s_[i_++];
          if (stack_.back() == '{') {
            if (c == ',') {
              next = Next::kKey;
            } else if (c != '}') {
              return Fail(InvalidChar(c, "after object key:value pair"));
            } else {
              Close();
            }
          } else {
            if (c == ',') {
              next = Next::kValue;
            } else if (c != ']') {
              return Fail(InvalidChar(c, "after array element"));
            } else {
              Close();
            }
          }
          break;
        }
      }
    }
  }

 private:
  // The character at i_, or the space Go's scanner is fed at the end.
  char Peek() const { return i_ < s_.size() ? s_[i_] : ' '; }

  void SkipSpace() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }

  // The builder is told before the pop, while the top of stack_ still says which kind of container
  // is ending.
  void Close() {
    if (stack_.back() == '{') {
      b_.EndObject();
    } else {
      b_.EndArray();
    }
    stack_.pop_back();
  }

  Result<void> ScanScalar(char c) {
    switch (c) {
      case '"': {
        auto content = ScanString();
        if (!content) return Fail(content.error());
        b_.String(content->first, content->second);
        return {};
      }
      case 't':
        return ScanLiteral("true", [&] { b_.Bool(true); });
      case 'f':
        return ScanLiteral("false", [&] { b_.Bool(false); });
      case 'n':
        return ScanLiteral("null", [&] { b_.Null(); });
      default:
        if (c == '-' || IsDigit(c)) return ScanNumber();
        return Fail(InvalidChar(c, "looking for beginning of value"));
    }
  }

  template <class Emit>
  Result<void> ScanLiteral(std::string_view word, Emit emit) {
    // The first letter was matched by ScanScalar, so comparison starts at the second. For the
    // input "tru", Peek supplies a space at k = 3 and the error reads "invalid character ' ' in
    // literal true (expecting 'e')".
    ++i_;
    for (size_t k = 1; k < word.size(); ++k, ++i_) {
      const char c = Peek();
      if (c != word[k]) {
        return Fail(InvalidChar(c, "in literal " + std::string(word) + " (expecting '" + word[k] + "')"));
      }
    }
    emit();
    return {};
  }

  Result<void> ScanNumber() {
    const size_t start = i_;
    if (s_[i_] == '-') {
      ++i_;
      if (!IsDigit(Peek())) return Fail(InvalidChar(Peek(), "in numeric literal"));
    }
    // Indexing without a bounds check holds here because the current character is known to be a
    // digit, either from ScanScalar or from the check after the minus sign.
    if (s_[i_] == '0') {
      // A leading zero ends the integer part. For 01 the number reported is 0, and the 1 then
      // fails in kAfterValue as "after top-level value", or as the matching error inside a
      // container.
      ++i_;
    } else {
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!IsDigit(Peek())) return Fail(InvalidChar(Peek(), "after decimal point in numeric literal"));
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!IsDigit(Peek())) return Fail(InvalidChar(Peek(), "in exponent of numeric literal"));
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    b_.Number(s_.substr(start, i_ - start));
    return {};
  }

  // The content between the quotes, and whether it has escapes.
  Result<std::pair<std::string_view, bool>> ScanString() {
    // Steps over the opening quote, which the callers have already seen. The returned view
    // excludes both quotes and points into the input, so builders must copy what they keep.
    ++i_;
    const size_t start = i_;
    bool escapes = false;
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        const std::string_view content = s_.substr(start, i_ - start);
        ++i_;
        return std::pair{content, escapes};
      }
      // Raw control characters are refused, but bytes from 0x80 up pass without a UTF-8 check;
      // UnquoteInto deals with malformed ones.
      if (c < 0x20) return Fail(InvalidChar(static_cast<char>(c), "in string literal"));
      if (c != '\\') {
        ++i_;
        continue;
      }
      escapes = true;
      ++i_;
      // The character after a backslash is examined here so that an escaped quote cannot be taken
      // for the end of the string.
      const char e = Peek();
      if (IsSimpleEscape(e)) {
        ++i_;
      } else if (e == 'u') {
        ++i_;
        for (int k = 0; k < 4; ++k, ++i_) {
          if (!IsHex(Peek())) return Fail(InvalidChar(Peek(), "in \\u hexadecimal character escape"));
        }
      } else {
        return Fail(InvalidChar(e, "in string escape code"));
      }
    }
    return Fail(UnexpectedEnd());
  }

  std::string_view s_;
  Builder& b_;
  size_t i_ = 0;
  std::vector<char> stack_;  // open containers: '{' or '['
};

// Builds the Node tree. Finished values wait on one scratch stack until
// their container closes and then move into a vector of the exact size:
// no container grows by reallocation, which for large documents costs more
// than the parsing itself.
class NodeBuilder {
 public:
  Node root;

  void Null() { Add(Node{}); }
  void Bool(bool b) {
    Node n;
    n.kind = Node::Kind::kBool;
    n.boolean = b;
    Add(std::move(n));
  }
  void Number(std::string_view literal) {
    Node n;
    n.kind = Node::Kind::kNumber;
    n.text = literal;
    Add(std::move(n));
  }
  void String(std::string_view content, bool escapes) {
    Node n;
    n.kind = Node::Kind::kString;
    // The literal is stored only when decoding changed something; otherwise Literal can rebuild it
    // by putting quotes around the text.
    if (!UnquoteInto(n.text, content, escapes)) {
      n.raw = std::make_shared<const std::string>("\"" + std::string(content) + "\"");
    }
    Add(std::move(n));
  }
  // The result of UnquoteInto is ignored, so a key's original spelling is not kept and AppendNode
  // escapes it anew.
  void Key(std::string_view content, bool escapes) { UnquoteInto(keys_.emplace_back(), content, escapes); }
  // Records how full both stacks are. For {"a":1,"b":[2,3]} the object's frame is {0, 0} and the
  // array's is {1, 2}; at its end the array takes values 1 and 2 and leaves itself at index 1,
  // where the object pairs it with key "b".
  void BeginObject() { frames_.push_back({values_.size(), keys_.size()}); }
  void BeginArray() { frames_.push_back({values_.size(), keys_.size()}); }
  void EndObject() {
    const Frame f = frames_.back();
    // The frame must be gone before Add runs, so that the finished container goes to its parent,
    // or becomes root when no frame remains.
    frames_.pop_back();
    Node n;
    n.kind = Node::Kind::kObject;
    n.members.reserve(values_.size() - f.values);
    for (size_t i = f.values, k = f.keys; i < values_.size(); ++i, ++k) {
      n.members.emplace_back(std::move(keys_[k]), std::move(values_[i]));
    }
    // Drops the moved-from entries before Add pushes the container; the other way round, the new
    // node would be cut off too.
    values_.resize(f.values);
    keys_.resize(f.keys);
    Add(std::move(n));
  }
  void EndArray() {
    const Frame f = frames_.back();
    frames_.pop_back();
    Node n;
    n.kind = Node::Kind::kArray;
    n.elements.assign(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(f.values)),
                      std::make_move_iterator(values_.end()));
    // keys_ needs no trimming, because objects nested in the array have already removed their own
    // keys.
    values_.resize(f.values);
    Add(std::move(n));
  }

 private:
  struct Frame {
    size_t values;  // where the container's values start on values_
    size_t keys;    // and its keys on keys_
  };

  void Add(Node n) {
    if (frames_.empty()) {
      root = std::move(n);
    } else {
      values_.push_back(std::move(n));
    }
  }

  std::vector<Frame> frames_;
  std::vector<Node> values_;
  std::vector<std::string> keys_;
};

struct NullBuilder {
  void Null() {}
  void Bool(bool) {}
  void Number(std::string_view) {}
  void String(std::string_view, bool) {}
  void Key(std::string_view, bool) {}
  void BeginObject() {}
  void BeginArray() {}
  void EndObject() {}
  void EndArray() {}
};

}  // namespace

Error InvalidChar(char c, std::string_view context) {
  std::string quoted;
  if (c == '\'') {
    quoted = "'\\''";
  } else if (c == '"') {
    quoted = "'\"'";
  } else {
    // Go quotes the byte as the rune of the same number.
    std::string utf8;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. Byte 0xE9
    // becomes rune U+00E9, which is two bytes in UTF-8.
    AppendRune(utf8, static_cast<unsigned char>(c));
    const std::string q = Quote(utf8);
    quoted = "'" + q.substr(1, q.size() - 2) + "'";
  }
  return Error("invalid character " + quoted + " " + std::string(context));
}

Error UnexpectedEnd() { return Error("unexpected end of JSON input"); }

// Returns true only when out equals s byte for byte. Precondition: s has passed ScanString, since
// a backslash is followed by unchecked reads.
bool UnquoteInto(std::string& out, std::string_view s, bool escapes) {
  out.clear();
  out.reserve(s.size());
  bool same = !escapes;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      const char e = s[i + 1];  // the scanner has checked every escape
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t r = static_cast<char32_t>(GetU4(s, i));
          i += 6;
          if (r >= 0xD800 && r < 0xE000) {
            const int32_t r2 = GetU4(s, i);
            if (r < 0xDC00 && r2 >= 0xDC00 && r2 < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<char32_t>(r2) - 0xDC00);
              i += 6;
            } else {
              // Only the first escape has been consumed, so whatever follows a lone surrogate is
              // decoded on its own in the next turn.
              r = 0xFFFD;
            }
          }
          AppendRune(out, r);
          continue;
        }
        default:
          out += e;
          break;  // \\ \/ \"
      }
      i += 2;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (d.valid) {
      out.append(s.substr(i, d.size));
    } else {
      out += "\xEF\xBF\xBD";
      same = false;
    }
    // Advances by the decoded size for malformed input as well, so each failed decode adds one
    // U+FFFD.
    i += d.size;
  }
  return same;
}

Result<Node> Parse(std::string_view text) {
  NodeBuilder b;
  Scanner<NodeBuilder> scanner(text, b);
  if (auto r = scanner.Run(); !r) return Fail(r.error());
  // root is a member, so without the explicit move the whole tree would be copied.
  return std::move(b.root);
}

Result<void> Check(std::string_view text) {
  NullBuilder b;
  Scanner<NullBuilder> scanner(text, b);
  return scanner.Run();
}

Node::Node() = default;
Node::~Node() = default;
// Copies elements and members deeply but shares raw, whose string is const and so cannot change
// under either copy.
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;

std::string Node::Literal() const {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return boolean ? "true" : "false";
    case Kind::kNumber:
      return text;
    case Kind::kString: {
      if (raw) return *raw;
      std::string out = "\"";
      // Unchanged by unquoting: no escapes, so no quote or backslash inside.
      out += text;
      out += '"';
      return out;
    }
    // Containers have no single literal and give an empty string; NodeText is the way to get their
    // text.
    default:
      return "";
  }
}

namespace {

// Recurses once per nesting level, which for a tree from Parse is bounded by kMaxDepth. Duplicate
// members are written as often as they occur.
void AppendNode(std::string& out, const Node& n) {
  using K = Node::Kind;
  if (n.kind == K::kArray) {
    out += '[';
    for (size_t i = 0; i < n.elements.size(); ++i) {
      if (i) out += ',';
      AppendNode(out, n.elements[i]);
    }
    out += ']';
  } else if (n.kind == K::kObject) {
    out += '{';
    for (size_t i = 0; i < n.members.size(); ++i) {
      if (i) out += ',';
      AppendString(out, n.members[i].first, false);
      out += ':';
      AppendNode(out, n.members[i].second);
    }
    out += '}';
  } else {
    out += n.Literal();
  }
}

}  // namespace

std::string NodeText(const Node& n) {
  std::string out;
  AppendNode(out, n);
  return out;
}

}  // namespace base::json
