/*
 * Turns a record into one line of key=value pairs: the fixed fields first, then the attributes,
 * ended by a newline. Format writes the fixed fields itself and hands each attribute to
 * AppendAttr, which flattens groups recursively into dotted keys and gives the remaining values to
 * AppendValue. Keys, the message and string-like values go through AppendTextString, so that a
 * space or '=' inside one cannot be taken for a separator.
 */
#include "base/log/text.h"

#include <string>
#include <utility>
#include <variant>

#include "base/gotext/strconv.h"
#include "base/json/json.h"
#include "base/log/handler.h"
#include "base/log/log.h"
#include "base/log/source.h"

namespace base::log {

namespace {

class TextHandler : public LineHandler {
 public:
  using LineHandler::LineHandler;

 protected:
  void Format(const Record& r, std::string& out) const override {
    // Stays empty when the time is left out, so that such a line starts with "level=" and not with
    // a space.
    std::string_view sep;
    if (!r.time.IsZero()) {
      out += "time=";
      out += FormatRFC3339Millis(r.time);
      sep = " ";
    }
    out += sep;
    out += "level=";
    out += LevelName(r.level);
    if (AddSource()) {
      out += " source=";
      AppendTextString(out, std::string(SourceFile(r.source.file_name())) + ":" + std::to_string(r.source.line()));
    }
    out += " msg=";
    AppendTextString(out, r.message);
    for (const Attr& a : r.attrs) AppendAttr(out, "", a);
    out += '\n';
  }

 private:
  static void AppendAttr(std::string& out, const std::string& prefix, const Attr& a) {
    const auto& v = a.value.Variant();
    if (const auto* g = std::get_if<Value::Group>(&v)) {
      // A group without a key adds nothing to the prefix, so its members land at the parent's
      // level. With prefix "a." and key "b" the members get "a.b.".
      const std::string inner = a.key.empty() ? prefix : prefix + a.key + ".";
      for (const Attr& m : *g) AppendAttr(out, inner, m);
      return;
    }
    // Both must be empty: a keyless attribute with another value, such as 1, is still written, as
    // ""=1.
    if (a.key.empty() && IsZeroValue(a.value)) return;
    out += ' ';
    // Prefix and key are quoted as one string, giving "a b.k"=v and not a quoted part followed by
    // a bare one.
    AppendTextString(out, prefix + a.key);
    out += '=';
    AppendValue(out, v);
  }

  static bool IsZeroValue(const Value& v) {
    const auto* s = std::get_if<std::string>(&v.Variant());
    return s != nullptr && s->empty();
  }

  static void AppendValue(std::string& out, const Value::Storage& v) {
    struct Visitor {
      std::string& out;
      void operator()(const std::string& s) const { AppendTextString(out, s); }
      void operator()(int64_t i) const { out += std::to_string(i); }
      void operator()(uint64_t u) const { out += std::to_string(u); }
      void operator()(double d) const { out += FormatFloat(d, 'g'); }
      void operator()(bool b) const { out += b ? "true" : "false"; }
      void operator()(Duration d) const { out += FormatDuration(d); }
      void operator()(const Time& t) const { out += FormatRFC3339Millis(t); }
      void operator()(const base::Error& e) const { AppendTextString(out, e.Text()); }
      void operator()(const Value::Group&) const {}  // flattened by AppendAttr
      void operator()(const json::Any& a) const { AppendTextString(out, json::Marshal(a, false)); }
    };
    std::visit(Visitor{out}, v);
  }
};

}  // namespace

bool NeedsQuoting(std::string_view s) {
  if (s.empty()) return true;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // DEL passes, as it does unescaped in a JSON string.
      if (b == ' ' || b == '=' || b == '"' || b < 0x20) return true;
      ++i;
      continue;
    }
    // A literal U+FFFD is quoted too: it reads the same as an invalid byte.
    // IsPrint is false for every non-ASCII space, so spaces need no test.
    const DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == 0xFFFD || !IsPrint(d.rune)) return true;
    // Steps over the whole rune, so its continuation bytes are not decoded on their own:
    // "caf\xc3\xa9" advances by 1, 1, 1 and then 2.
    i += d.size;
  }
  return false;
}

void AppendTextString(std::string& out, std::string_view s) {
  if (NeedsQuoting(s)) {
    out += Quote(s);
  } else {
    out += s;
  }
}

std::shared_ptr<Handler> NewTextHandler(HandlerOptions options) {
  return std::make_shared<TextHandler>(std::move(options));
}

}  // namespace base::log
