/*
 * Renders a log record as one JSON object on its own line: time when set, level, source when asked
 * for and known, msg, then the attributes in order. Format appends straight to the caller's
 * string. A first flag, passed by reference through the recursive AppendAttr, decides where commas
 * go, and a visitor writes the values that are not groups.
 */
#include <cmath>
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

void AppendJSONString(std::string& out, std::string_view s) { json::AppendString(out, s, false); }

class JSONHandler : public LineHandler {
 public:
  using LineHandler::LineHandler;

 protected:
  void Format(const Record& r, std::string& out) const override {
    out += '{';
    bool first = true;
    if (!r.time.IsZero()) {
      out += "\"time\":\"";
      out += FormatRFC3339Nano(r.time);
      out += '"';
      first = false;
    }
    // Only a record without a time leaves first true here, and its object then opens with level
    // and no comma.
    if (!first) out += ',';
    out += "\"level\":";
    AppendJSONString(out, LevelName(r.level));
    if (AddSource()) AppendSource(out, r.source);
    out += ",\"msg\":";
    AppendJSONString(out, r.message);
    first = false;
    for (const Attr& a : r.attrs) AppendAttr(out, first, a);
    out += "}\n";
  }

 private:
  // Members without a value are left out, and the object with them when
  // nothing is known at all.
  static void AppendSource(std::string& out, const std::source_location& src) {
    std::string members;
    // Writes the key and colon only, so the value must be appended right after each call.
    auto add = [&](std::string_view key) {
      if (!members.empty()) members += ',';
      AppendJSONString(members, key);
      members += ':';
    };
    if (*src.function_name() != '\0') {
      add("function");
      AppendJSONString(members, src.function_name());
    }
    if (*src.file_name() != '\0') {
      add("file");
      AppendJSONString(members, SourceFile(src.file_name()));
    }
    if (src.line() != 0) {
      add("line");
      members += std::to_string(src.line());
    }
    if (members.empty()) return;
    out += ",\"source\":{";
    out += members;
    out += '}';
  }

  // Returns whether anything was written; `first` tells whether the
  // enclosing object has no member yet.
  static bool AppendAttr(std::string& out, bool& first, const Attr& a) {
    const auto& v = a.value.Variant();
    if (const auto* g = std::get_if<Value::Group>(&v)) {
      // A group without a key is inlined: its members join the enclosing object and share its
      // first flag.
      if (a.key.empty()) {
        bool wrote = false;
        // The call stands left of || so that it runs for every member, even once wrote is true.
        for (const Attr& m : *g) wrote = AppendAttr(out, first, m) || wrote;
        return wrote;
      }
      // Remembers where the group starts, comma included, so that an empty one can be cut off
      // again. After a=1, a group g holding n=2 adds ,"g":{"n":2}; if g has no members, out
      // shrinks back to its old size and first stays as it was.
      const size_t pos = out.size();
      if (!first) out += ',';
      AppendJSONString(out, a.key);
      out += ":{";
      bool inner_first = true;
      bool wrote = false;
      for (const Attr& m : *g) wrote = AppendAttr(out, inner_first, m) || wrote;
      if (!wrote) {
        out.resize(pos);  // a group of nothing but elided members
        return false;
      }
      out += '}';
      first = false;
      return true;
    }
    // Only an empty key with an empty string is dropped; an empty key with the number 0 is still
    // written, as "":0.
    if (a.key.empty()) {
      const auto* s = std::get_if<std::string>(&v);
      if (s != nullptr && s->empty()) return false;
    }
    if (!first) out += ',';
    AppendJSONString(out, a.key);
    out += ':';
    AppendValue(out, v);
    first = false;
    return true;
  }

  static void AppendValue(std::string& out, const Value::Storage& v) {
    struct Visitor {
      std::string& out;
      void operator()(const std::string& s) const { AppendJSONString(out, s); }
      void operator()(int64_t i) const { out += std::to_string(i); }
      void operator()(uint64_t u) const { out += std::to_string(u); }
      void operator()(double d) const {
        if (std::isfinite(d)) {
          json::AppendFloat(out, d);
        } else {
          // The line stays valid JSON; the value says what went wrong.
          AppendJSONString(out, "!ERROR:json: unsupported value: " + FormatFloat(d, 'g'));
        }
      }
      void operator()(bool b) const { out += b ? "true" : "false"; }
      void operator()(Duration d) const { out += std::to_string(d.count()); }
      void operator()(const Time& t) const {
        out += '"';
        out += FormatRFC3339Nano(t);
        out += '"';
      }
      void operator()(const base::Error& e) const { AppendJSONString(out, e.Text()); }
      void operator()(const Value::Group&) const {}  // written by AppendAttr
      void operator()(const json::Any& a) const { out += json::Marshal(a, false); }
    };
    std::visit(Visitor{out}, v);
  }
};

}  // namespace

std::shared_ptr<Handler> NewJSONHandler(HandlerOptions options) {
  return std::make_shared<JSONHandler>(std::move(options));
}

}  // namespace base::log
