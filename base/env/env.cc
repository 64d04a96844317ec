/*
 * Turns variable texts into typed fields and gathers what goes wrong. The Bind overloads differ
 * only in the type name and the parser they hand to BindWith, which settles defaults, required
 * markers and empty texts before any parser runs. Failures pile up in the binder, so one bad
 * variable does not stop the next, and Finish joins them once the bindings are done.
 */
#include "base/env/env.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "base/gotext/strconv.h"

namespace base::env {
namespace {

std::string_view TypeName(const Options& o, std::string_view builtin) { return o.type.empty() ? builtin : o.type; }

template <class Int>
std::optional<Error> AssignSigned(std::string_view text, Int& out) {
  // For signed types digits leaves out the sign bit, so one is added: int32_t has 31 digits and is
  // parsed as 32 bits. The parser has then checked the range, and the cast below loses nothing.
  auto v = ParseInt(text, 10, std::numeric_limits<Int>::digits + 1);
  if (!v) return v.error();
  out = static_cast<Int>(*v);
  return std::nullopt;
}

template <class Uint>
std::optional<Error> AssignUnsigned(std::string_view text, Uint& out) {
  // No sign bit to add here: uint32_t already has 32 digits.
  auto v = ParseUint(text, 10, std::numeric_limits<Uint>::digits);
  if (!v) return v.error();
  out = static_cast<Uint>(*v);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LookupProcess(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // Null means unset; a variable set to nothing gives an empty string instead, a difference that
  // BindWith relies on for required variables.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Binder::Binder(LookupFunc lookup) : lookup_(std::move(lookup)) {}

void Binder::BindWith(std::string_view var, std::string_view field, std::string_view type, const Options& o,
                      const std::function<std::optional<Error>(std::string_view)>& assign) {
  std::optional<std::string> value = lookup_(std::string(var));
  // The default must come before the required check so that it can satisfy it. Even an empty
  // default turns an unset variable into a present one.
  if (o.def && (!value || value->empty())) value = std::string(*o.def);
  if (!value) {
    if (o.required) {
      failures_.emplace_back("required environment variable " + Quote(var) + " is not set");
    }
    return;
  }
  // Parsers would reject an empty text, so it ends here without a failure and the field keeps its
  // value.
  if (value->empty()) return;
  if (std::optional<Error> err = assign(*value)) {
    // The parser's reason comes last, so it is wrapped to stay inspectable.
    failures_.push_back(
        Error::Wrapping("parse error on field " + Quote(field) + " of type " + Quote(type) + ": " + err->Text(), *err));
  }
}

void Binder::Bind(std::string_view var, std::string_view field, std::string& out, const Options& o) {
  BindWith(var, field, TypeName(o, "string"), o, [&out](std::string_view text) -> std::optional<Error> {
    out = std::string(text);
    return std::nullopt;
  });
}

void Binder::Bind(std::string_view var, std::string_view field, bool& out, const Options& o) {
  BindWith(var, field, TypeName(o, "bool"), o, [&out](std::string_view text) -> std::optional<Error> {
    auto v = ParseBool(text);
    if (!v) return v.error();
    out = *v;
    return std::nullopt;
  });
}

void Binder::Bind(std::string_view var, std::string_view field, int32_t& out, const Options& o) {
  BindWith(var, field, TypeName(o, "int"), o, [&out](std::string_view t) { return AssignSigned(t, out); });
}

void Binder::Bind(std::string_view var, std::string_view field, int64_t& out, const Options& o) {
  BindWith(var, field, TypeName(o, "int64"), o, [&out](std::string_view t) { return AssignSigned(t, out); });
}

void Binder::Bind(std::string_view var, std::string_view field, uint32_t& out, const Options& o) {
  BindWith(var, field, TypeName(o, "uint"), o, [&out](std::string_view t) { return AssignUnsigned(t, out); });
}

void Binder::Bind(std::string_view var, std::string_view field, uint64_t& out, const Options& o) {
  BindWith(var, field, TypeName(o, "uint64"), o, [&out](std::string_view t) { return AssignUnsigned(t, out); });
}

void Binder::Bind(std::string_view var, std::string_view field, Duration& out, const Options& o) {
  BindWith(var, field, TypeName(o, "time.Duration"), o, [&out](std::string_view text) -> std::optional<Error> {
    auto v = ParseDuration(text);
    // The prefix goes inside the reason, giving "unable to parse duration: time: ..." after the
    // field and type.
    if (!v) return Wrap("unable to parse duration", v.error());
    out = *v;
    return std::nullopt;
  });
}

Result<void> Binder::Finish() const {
  if (failures_.empty()) return {};
  std::string text = "env:";
  for (const Error& e : failures_) {
    text += ' ';
    text += e.Text();
    text += ';';
  }
  // Each failure added " text;", so two failures a and b read "env: a; b;" until the last
  // semicolon is dropped.
  text.pop_back();
  return Fail(Error::WithPayload(std::move(text), AggregateError{failures_}));
}

}  // namespace base::env
