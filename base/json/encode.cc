// The JSON writer: Go's string escaping and float formatting.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/gotext/strconv.h"
#include "base/json/json.h"

namespace base::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes written as they are; the others below 0x80 get escapes.
bool Safe(unsigned char b, bool escape_html) {
  if (b < 0x20 || b == '"' || b == '\\') return false;
  if (escape_html && (b == '<' || b == '>' || b == '&')) return false;
  return true;
}

}  // namespace

void AppendString(std::string& out, std::string_view s, bool escape_html) {
  out += '"';
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (Safe(b, escape_html)) {
        ++i;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (b) {
        case '\\':
          out += "\\\\";
          break;
        case '"':
          out += "\\\"";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (!d.valid) {
      out.append(s.substr(start, i - start));
      out += "\\ufffd";
      // Steps over one byte, so a valid character right after a bad byte is still read.
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript.
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s.substr(start, i - start));
      out += "\\u202";
      out += kHex[d.rune & 0xF];
      i += d.size;
      start = i;
      continue;
    }
    i += d.size;
  }
  out.append(s.substr(start));
  out += '"';
}

// Writes the shortest digits that read back as the same value. NaN and infinities must be turned
// away first, as Number does, since to_chars would write them as words.
void AppendFloat(std::string& out, double f, int bits) {
  const double abs = std::fabs(f);
  bool exponent = false;
  if (abs != 0) {
    if (bits == 32) {
      // The limits are compared in float: 1e-6f widened to double is just under 1e-6 and would
      // wrongly get an exponent.
      const auto a = static_cast<float>(abs);
      exponent = a < 1e-6f || a >= 1e21f;
    } else {
      exponent = abs < 1e-6 || abs >= 1e21;
    }
  }
  char buf[64];
  const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  const auto res = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), format)
                              : std::to_chars(buf, buf + sizeof buf, f, format);
  size_t n = static_cast<size_t>(res.ptr - buf);
  // Go writes e-07 as e-7 (but keeps e+21).
  if (exponent && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    // For "1e-07" n is 5: the 7 moves over the 0 and n drops to 4. A three-digit exponent such as
    // e-324 doesn't match.
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

// Runs before each key and value. first_ has one flag per open container, true until its first
// member is written. A value after a key gets no comma or newline, and neither does one at the top
// level.
void Encoder::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  if (indenting_) Newline(first_.size());
}

void Encoder::Newline(size_t depth) {
  out_ += '\n';
  out_ += prefix_;
  for (size_t i = 0; i < depth; ++i) out_ += indent_;
}

void Encoder::Null() {
  Separate();
  out_ += "null";
}

void Encoder::Bool(bool b) {
  Separate();
  out_ += b ? "true" : "false";
}

void Encoder::Int(int64_t v) {
  Separate();
  out_ += std::to_string(v);
}

void Encoder::Uint(uint64_t v) {
  Separate();
  out_ += std::to_string(v);
}

void Encoder::Double(double v) { Number(v, 64); }

void Encoder::Float(float v) { Number(v, 32); }

void Encoder::Number(double v, int bits) {
  Separate();
  if (!std::isfinite(v)) {
    Fail(Error("json: unsupported value: " + FormatFloat(v, 'g')));
    // Keeps the text well formed; the error is what tells the caller.
    out_ += "null";
    return;
  }
  AppendFloat(out_, v, bits);
}

void Encoder::String(std::string_view s) {
  Separate();
  AppendString(out_, s, escape_html_);
}

void Encoder::Raw(std::string_view json) {
  Separate();
  if (!indenting_) {
    out_ += json;
    return;
  }
  // Laid out as the text around it, one level deeper per open container.
  std::string prefix = prefix_;
  for (size_t i = 0; i < first_.size(); ++i) prefix += indent_;
  auto indented = Indent(json, prefix, indent_);
  if (!indented) {
    Fail(indented.error());
    return;
  }
  out_ += *indented;
}

void Encoder::BeginObject() {
  // Separate has to come before the push, so that the comma is decided by the parent's flag.
  Separate();
  out_ += '{';
  first_.push_back(true);
}

void Encoder::Key(std::string_view k) {
  Separate();
  AppendString(out_, k, escape_html_);
  out_ += indenting_ ? ": " : ":";
  after_key_ = true;
}

void Encoder::EndObject() {
  // An empty object stays "{}" on one line; otherwise the brace goes at the parent's depth. A
  // container must be open here.
  if (indenting_ && !first_.back()) Newline(first_.size() - 1);
  first_.pop_back();
  out_ += '}';
}

void Encoder::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
}

void Encoder::EndArray() {
  if (indenting_ && !first_.back()) Newline(first_.size() - 1);
  first_.pop_back();
  out_ += ']';
}

void Encoder::Fail(Error e) {
  // The first error is kept and later ones are dropped.
  if (!error_) error_ = std::move(e);
}

}  // namespace base::json
