// XML documents in system-setting sections (SAML metadata and the like):
// kept as written, checked for well-formedness.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/core/error.h"
#include "base/json/json.h"
#include "base/log/log.h"

namespace server::core::setting::system {

// Checks that text is well-formed XML as far as its first element, which is
// read to its end; the error reads "XML syntax error on line N: <reason>".
base::Result<void> CheckXMLSyntax(std::string_view text);

class XML {
 public:
  XML() = default;
  explicit XML(std::string text) : text_(std::move(text)) {}
  const std::string& String() const { return text_; }
  const std::string& ToValue() const { return text_; }
  base::log::Value LogValue() const { return base::log::Value(text_); }
  friend bool operator==(const XML&, const XML&) = default;

 private:
  std::string text_;
};

}  // namespace server::core::setting::system

namespace base::json {

template <>
struct Codec<server::core::setting::system::XML> {
  static void Encode(Encoder& e, const server::core::setting::system::XML& v) { e.String(v.String()); }
  static Result<void> Read(Reader& r, server::core::setting::system::XML& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::XML& v) { return v.String().empty(); }
  static std::string GoType() { return "system.XML"; }
};

}  // namespace base::json
