// URLs in system-setting sections: kept as written, checked by a lenient
// parser (relative references and bare words pass).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/core/error.h"
#include "base/json/json.h"
#include "base/log/log.h"

namespace server::core::setting::system {

// The parts of a URL as a lenient parser reads them (relative references
// and bare words included).
struct ParsedURL {
  std::string scheme;
  std::string opaque;
  std::string userinfo;
  std::string host;  // with its port
  std::string path;
  std::string raw_query;
  std::string fragment;
};
// Fails with `parse "<text>": <reason>` on control characters, a missing
// scheme before a colon, bad percent escapes, a bad port or IPv6 host.
base::Result<ParsedURL> ParseURL(std::string_view text);

class URL {
 public:
  URL() = default;
  explicit URL(std::string text) : text_(std::move(text)) {}
  const std::string& String() const { return text_; }
  // The parsed URL; a text that does not parse logs "failed to parse as
  // url" and gives nothing.
  std::optional<ParsedURL> ToValue() const;
  base::log::Value LogValue() const { return base::log::Value(text_); }
  friend bool operator==(const URL&, const URL&) = default;

 private:
  std::string text_;
};

}  // namespace server::core::setting::system

namespace base::json {

template <>
struct Codec<server::core::setting::system::URL> {
  static void Encode(Encoder& e, const server::core::setting::system::URL& v) { e.String(v.String()); }
  static Result<void> Read(Reader& r, server::core::setting::system::URL& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::URL& v) { return v.String().empty(); }
  static std::string GoType() { return "system.URL"; }
};

}  // namespace base::json
