// Duration: a duration kept as the text it was given ("30s", "1h30m").
#pragma once

#include <string>
#include <utility>

#include "base/core/error.h"
#include "base/gotext/duration.h"
#include "base/json/json.h"
#include "base/log/log.h"

namespace server::core::generic {

class Duration {
 public:
  Duration() = default;
  explicit Duration(std::string text) : text_(std::move(text)) {}

  const std::string& String() const { return text_; }
  // The span of time; the empty text is 0, and a text that does not parse
  // logs "failed to parse as duration" and is 0.
  base::Duration ToValue() const;
  base::log::Value LogValue() const { return base::log::Value(text_); }

  // The JSON decoding rule: a string ("should be a string"; null reads as
  // the empty string) that parses as a duration ("not a valid duration
  // string"; the empty text does not).
  static base::Result<Duration> FromJSON(base::json::Reader& r);

  friend bool operator==(const Duration&, const Duration&) = default;

 private:
  std::string text_;
};

// Reads a JSON string the way the setting value types do: null as the empty
// text, any other non-string fails with "should be a string"; bad syntax
// with Reader::SyntaxError().
base::Result<std::string> StringFromJSON(base::json::Reader& r);

}  // namespace server::core::generic

template <>
struct base::json::Codec<server::core::generic::Duration> {
  static void Encode(Encoder& e, const server::core::generic::Duration& v) { e.String(v.String()); }
  static Result<void> Read(Reader& r, server::core::generic::Duration& v, DecodeState&) {
    auto d = server::core::generic::Duration::FromJSON(r);
    if (!d) return Fail(d.error());
    v = std::move(*d);
    return {};
  }
  static bool IsEmpty(const server::core::generic::Duration& v) { return v.String().empty(); }
  static std::string GoType() { return "generic.Duration"; }
};
