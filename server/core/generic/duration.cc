/*
 * Decodes durations from JSON and converts them to time spans. FromJSON gets its text from
 * StringFromJSON and checks that it parses, but the object stores the text itself, so ToValue
 * parses again on each call.
 */
#include "server/core/generic/duration.h"

namespace server::core::generic {

base::Result<std::string> StringFromJSON(base::json::Reader& r) {
  using base::json::Node;
  using base::json::Reader;
  Node::Kind k;
  if (!r.Peek(k)) return Reader::SyntaxError();
  std::string text;
  if (k == Node::Kind::kNull) {
    if (!r.ReadNull()) return Reader::SyntaxError();
    return text;
  }
  if (k != Node::Kind::kString) return base::Fail("should be a string");
  if (!r.ReadString(text)) return Reader::SyntaxError();
  return text;
}

base::Result<Duration> Duration::FromJSON(base::json::Reader& r) {
  auto text = StringFromJSON(r);
  if (!text) return base::Fail(text.error());
  // The parsed span is dropped: keeping the text lets "1h30m" be written back unchanged. A null
  // arrives as the empty text and fails here.
  if (!base::ParseDuration(*text)) return base::Fail("not a valid duration string");
  return Duration(std::move(*text));
}

base::Duration Duration::ToValue() const {
  // Empty means unset and gives zero without a log entry.
  if (text_.empty()) return base::Duration(0);
  auto d = base::ParseDuration(text_);
  if (!d) {
    base::log::Error("failed to parse as duration", {{"err", d.error()}});
    return base::Duration(0);
  }
  return *d;
}

}  // namespace server::core::generic
