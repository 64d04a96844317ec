// Binding of environment variables to the fields of a settings record, with
// defaults and required markers; every failure is collected into one error.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"
#include "base/core/function.h"
#include "base/gotext/duration.h"

namespace base::env {

// A variable's value, or nothing when it is not set at all.
using LookupFunc = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the process environment.
std::optional<std::string> LookupProcess(const std::string& name);

struct Options {
  // Replaces an unset or empty variable.
  std::optional<std::string_view> def = std::nullopt;
  // The variable must be present (an empty value counts as present); a
  // default satisfies it too.
  bool required = false;
  // The field's type as messages name it ("int", "config.Secret"); the
  // built-in types have theirs already.
  std::string_view type = {};
};

// The payload of Finish's error: each failure, in binding order.
struct AggregateError {
  std::vector<Error> errors;
};

// Types that parse themselves: `static Result<T> Parse(std::string_view)`.
template <class T>
concept SelfParsing = requires(std::string_view s) {
  { T::Parse(s) } -> std::same_as<Result<T>>;
};

// Binds variables one by one, in the record's field order, and reports all
// failures at the end:
//
//   Binder b;
//   b.Bind("API_PORT", "Port", cfg.Port, {.def = "18080"});
//   b.Bind("RABBITMQ_USER", "User", cfg.User, {.required = true});
//   if (auto r = b.Finish(); !r) ...  // "env: <failure>; <failure>"
//
// A field whose final text is empty keeps the value it has; a field whose
// text does not parse keeps it too. Integers are decimal and limited to the
// C++ type's range: int32_t is named "int" (32-bit, as the system's settings
// use it), int64_t "int64", uint32_t "uint", uint64_t "uint64".
class Binder {
 public:
  explicit Binder(LookupFunc lookup = LookupProcess);

  void Bind(std::string_view var, std::string_view field, std::string& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, bool& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, int32_t& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, int64_t& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, uint32_t& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, uint64_t& out, const Options& o = {});
  void Bind(std::string_view var, std::string_view field, Duration& out, const Options& o = {});

  // A text type of its own (a secret): taken as it is. Options::type names it.
  template <class T>
  requires(std::constructible_from<T, std::string> &&
           !SelfParsing<T>) void Bind(std::string_view var, std::string_view field, T& out, const Options& o) {
    BindWith(var, field, o.type, o, [&out](std::string_view text) -> std::optional<Error> {
      out = T(std::string(text));
      return std::nullopt;
    });
  }

  // A type with its own parser; its error text becomes the failure's reason.
  template <SelfParsing T>
  void Bind(std::string_view var, std::string_view field, T& out, const Options& o) {
    BindWith(var, field, o.type, o, [&out](std::string_view text) -> std::optional<Error> {
      auto v = T::Parse(text);
      if (!v) return v.error();
      out = std::move(*v);
      return std::nullopt;
    });
  }

  // The general form: `assign` parses a non-empty text into the field and
  // returns the parser's error if it cannot.
  void BindWith(std::string_view var, std::string_view field, std::string_view type, const Options& o,
                const std::function<std::optional<Error>(std::string_view)>& assign);

  // Nothing if every binding succeeded, else "env:" followed by " <failure>;"
  // for each failure, without the last semicolon. Payload: AggregateError.
  Result<void> Finish() const;

 private:
  LookupFunc lookup_;
  std::vector<Error> failures_;
};

}  // namespace base::env
