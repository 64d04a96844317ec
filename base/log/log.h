// Structured logging with the text and JSON line forms of Go's log/slog.
//
//   base::log::Info("success");
//   base::log::Error("failed to get entry", {{"type", "user"}, {"err", err}});
//
// Text: time=2026-12-15T06:35:15.123+09:00 level=INFO source=/p/f.cc:12 msg=success k=v
// JSON: {"time":"2026-12-15T06:35:15.123456+09:00","level":"INFO",
//        "source":{"function":"...","file":"/p/f.cc","line":12},"msg":"success","k":"v"}
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/gotext/duration.h"
#include "base/gotext/gotime.h"
#include "base/json/any.h"

namespace base::log {

enum class Level : int { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };
// "DEBUG", "INFO", "WARN", "ERROR", and "INFO+2" style for others.
std::string LevelName(Level l);

struct Attr;

// A log value. Types with a `LogValue()` member are turned into their log
// form when the value is made (a Secret becomes "***", a settings record a
// group).
class Value {
 public:
  using Group = std::vector<Attr>;
  // Any: another value written in its JSON form (text form: its compact JSON).
  using Storage = std::variant<std::string, int64_t, uint64_t, double, bool, Duration, Time, Error, Group, json::Any>;

  // Defined below Attr: the storage's destructor needs the complete type.
  Value();
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s);
  Value(bool b);
  template <std::signed_integral I>
  requires(!std::same_as<I, bool>) Value(I i);
  template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>) Value(U u);
  Value(double d);
  Value(Duration d);
  Value(Time t);
  Value(Error e);
  Value(Group g);
  Value(json::Any a);
  template <class T>
  requires requires(const T& t) {
    { t.LogValue() } -> std::convertible_to<Value>;
  }
  Value(const T& t);

  const Storage& Variant() const { return v_; }

 private:
  Storage v_;
};

struct Attr {
  std::string key;
  Value value;
};

inline Value::Value() : v_(std::string()) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(bool b) : v_(b) {}
template <std::signed_integral I>
requires(!std::same_as<I, bool>) Value::Value(I i) : v_(static_cast<int64_t>(i)) {}
template <std::unsigned_integral U>
requires(!std::same_as<U, bool>) Value::Value(U u) : v_(static_cast<uint64_t>(u)) {}
inline Value::Value(double d) : v_(d) {}
inline Value::Value(Duration d) : v_(d) {}
inline Value::Value(Time t) : v_(t) {}
inline Value::Value(Error e) : v_(std::move(e)) {}
inline Value::Value(json::Any a) : v_(std::move(a)) {}
template <class T>
requires requires(const T& t) {
  { t.LogValue() } -> std::convertible_to<Value>;
}
Value::Value(const T& t) : Value(t.LogValue()) {}

// A value in its JSON form: numbers as numbers, booleans as booleans,
// durations as integer nanoseconds, times in RFC 3339, errors as their text,
// groups as objects.
json::Any ToAny(const Value& v);

struct Record {
  Time time;
  Level level = Level::kInfo;
  std::source_location source;
  std::string message;
  std::vector<Attr> attrs;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool Enabled(Level level) const = 0;
  virtual void Handle(const Record& record) = 0;
};

// The process-wide minimum level (initially Info), read on every record.
class LevelVar {
 public:
  Level Get() const { return static_cast<Level>(v_.load()); }
  void Set(Level l) { v_.store(static_cast<int>(l)); }

 private:
  std::atomic<int> v_{0};
};
LevelVar& ProcessLevel();

// Where finished lines go. Each call gets one whole line, newline included.
using Sink = std::function<void(std::string_view line)>;
// Standard error. Writes from all handlers on this sink are serialised, so
// two handlers sharing the stream cannot interleave either.
Sink StderrSink();

struct HandlerOptions {
  bool add_source = true;
  // nullptr: a fixed minimum level of Info.
  const LevelVar* level = &ProcessLevel();
  Sink sink = StderrSink();
};

// Both handlers serialise their writes: lines never interleave.
std::shared_ptr<Handler> NewTextHandler(HandlerOptions options);
std::shared_ptr<Handler> NewJSONHandler(HandlerOptions options);

class Logger {
 public:
  explicit Logger(std::shared_ptr<Handler> h) : handler_(std::move(h)) {}
  void Log(Level level, std::string_view msg, std::initializer_list<Attr> attrs,
           std::source_location loc = std::source_location::current()) const;
  void Log(Level level, std::string_view msg, std::vector<Attr> attrs,
           std::source_location loc = std::source_location::current()) const;
  void Debug(std::string_view msg, std::initializer_list<Attr> attrs = {},
             std::source_location loc = std::source_location::current()) const {
    Log(Level::kDebug, msg, attrs, loc);
  }
  void Info(std::string_view msg, std::initializer_list<Attr> attrs = {},
            std::source_location loc = std::source_location::current()) const {
    Log(Level::kInfo, msg, attrs, loc);
  }
  void Warn(std::string_view msg, std::initializer_list<Attr> attrs = {},
            std::source_location loc = std::source_location::current()) const {
    Log(Level::kWarn, msg, attrs, loc);
  }
  void Error(std::string_view msg, std::initializer_list<Attr> attrs = {},
             std::source_location loc = std::source_location::current()) const {
    Log(Level::kError, msg, attrs, loc);
  }
  const std::shared_ptr<Handler>& GetHandler() const { return handler_; }

 private:
  std::shared_ptr<Handler> handler_;
};

// The process logger: a text handler on standard error at the process level
// until replaced.
void SetDefault(std::shared_ptr<Handler> h);
Logger Default();

// Puts the process logger's handler of its construction back when it ends:
// a handler set within its scope (one that points at what the scope owns)
// is not used after it.
class ScopedDefault {
 public:
  ScopedDefault();
  ~ScopedDefault();
  ScopedDefault(const ScopedDefault&) = delete;
  ScopedDefault& operator=(const ScopedDefault&) = delete;

 private:
  std::shared_ptr<Handler> saved_;
};

void Debug(std::string_view msg, std::initializer_list<Attr> attrs = {},
           std::source_location loc = std::source_location::current());
void Info(std::string_view msg, std::initializer_list<Attr> attrs = {},
          std::source_location loc = std::source_location::current());
void Warn(std::string_view msg, std::initializer_list<Attr> attrs = {},
          std::source_location loc = std::source_location::current());
void Error(std::string_view msg, std::initializer_list<Attr> attrs = {},
           std::source_location loc = std::source_location::current());

}  // namespace base::log
