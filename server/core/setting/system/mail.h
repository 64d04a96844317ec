// Mail templates in system-setting sections: Internet mail messages read
// as header fields and a body.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core/error.h"
#include "base/json/json.h"
#include "base/log/log.h"

namespace server::core::setting::system {

// An Internet mail message (RFC 5322): header fields, then the body.
struct MailMessage {
  std::vector<std::pair<std::string, std::string>> header;  // in order, names canonical
  std::string body;
  friend bool operator==(const MailMessage&, const MailMessage&) = default;
};
// Reads header lines up to the first empty line (CRLF or LF; continuation
// lines folded), the rest is the body. Fails with the reader's message.
base::Result<MailMessage> ReadMailMessage(std::string_view text);

// A mail message used as a template.
struct MailTemplate {
  std::string Value;
  MailMessage Message;
  std::string MessageBody;

  // "failed to make the mail template: failed to read the mail message
  // template: <reason>".
  static base::Result<MailTemplate> Make(std::string text);
  const std::string& String() const { return Value; }
  base::log::Value LogValue() const { return base::log::Value(Value); }
  friend bool operator==(const MailTemplate&, const MailTemplate&) = default;
};

}  // namespace server::core::setting::system

namespace base::json {

template <>
struct Codec<server::core::setting::system::MailTemplate> {
  static void Encode(Encoder& e, const server::core::setting::system::MailTemplate& v) { e.String(v.Value); }
  static Result<void> Read(Reader& r, server::core::setting::system::MailTemplate& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::MailTemplate&) { return false; }
  static std::string GoType() { return "system.MailTemplate"; }
};

}  // namespace base::json
