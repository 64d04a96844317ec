#include "server/core/generic/duration.h"

namespace server::core::generic {

base::Result<std::string> StringFromJSON(const base::json::Node& n) {
  if (n.kind == base::json::Node::Kind::kNull) return std::string();
  if (n.kind != base::json::Node::Kind::kString) return base::Fail("should be a string");
  return n.text;
}

base::Result<Duration> Duration::FromJSON(const base::json::Node& n) {
  auto text = StringFromJSON(n);
  if (!text) return base::Fail(text.error());
  if (!base::ParseDuration(*text)) return base::Fail("not a valid duration string");
  return Duration(std::move(*text));
}

base::Duration Duration::ToValue() const {
  if (text_.empty()) return base::Duration(0);
  auto d = base::ParseDuration(text_);
  if (!d) {
    base::log::Error("failed to parse as duration", {{"err", d.error()}});
    return base::Duration(0);
  }
  return *d;
}

}  // namespace server::core::generic
