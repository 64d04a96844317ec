// The value types the system-setting section records are built from, with
// their JSON decoding rules. A value that breaks its rule stops the
// decoding of its record with the rule's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/core/error.h"
#include "base/json/json.h"
#include "base/log/log.h"
#include "server/config/secret.h"
#include "server/core/generic/duration.h"

namespace server::core::setting::system {

using config::Secret;
using generic::Duration;

// A list of texts: a JSON array of strings; written as [] when empty.
class StringArray {
 public:
  StringArray() = default;
  StringArray(std::vector<std::string> v) : v_(std::move(v)) {}

  const std::vector<std::string>& ToValue() const { return v_; }
  // "[a,b]"
  std::string String() const;
  base::log::Value LogValue() const { return base::log::Value(String()); }

  friend bool operator==(const StringArray&, const StringArray&) = default;

 private:
  std::vector<std::string> v_;
};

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

// An Internet mail message (RFC 5322): header fields, then the body.
struct MailMessage {
  std::vector<std::pair<std::string, std::string>> Header;  // in order, names canonical
  std::string Body;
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

// One attribute whose values the server keeps encrypted.
struct EncryptedAttribute {
  std::string name;
  std::string description;
  Secret key;
  int64_t stretch = 0;
  Secret password;

  static const base::json::Fields<EncryptedAttribute>& JsonFields();
  base::log::Value LogValue() const;
  friend bool operator==(const EncryptedAttribute&, const EncryptedAttribute&) = default;
};

// Full Unicode lower-casing (simple case mapping of every code point).
std::string ToLower(std::string_view s);

// Parses "address/prefix" (IPv4 or IPv6); `invalid CIDR address: <text>`.
base::Result<void> ParseCIDR(std::string_view text);

// Checks that the PEM texts hold a certificate and its private key:
// "failed to load x509 key pair: <reason>" or "failed to parse the
// certificate: <reason>". Neither text appears in an error.
base::Result<void> CheckX509KeyPair(std::string_view cert_pem, std::string_view key_pem);

}  // namespace server::core::setting::system

namespace base::json {

template <>
struct Codec<server::core::setting::system::StringArray> {
  static void Encode(Encoder& e, const server::core::setting::system::StringArray& v);
  static Result<void> Decode(const Node& n, server::core::setting::system::StringArray& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::StringArray& v) { return v.ToValue().empty(); }
  static std::string GoType() { return "system.StringArray"; }
};

template <>
struct Codec<server::core::setting::system::URL> {
  static void Encode(Encoder& e, const server::core::setting::system::URL& v) { e.String(v.String()); }
  static Result<void> Decode(const Node& n, server::core::setting::system::URL& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::URL& v) { return v.String().empty(); }
  static std::string GoType() { return "system.URL"; }
};

template <>
struct Codec<server::core::setting::system::XML> {
  static void Encode(Encoder& e, const server::core::setting::system::XML& v) { e.String(v.String()); }
  static Result<void> Decode(const Node& n, server::core::setting::system::XML& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::XML& v) { return v.String().empty(); }
  static std::string GoType() { return "system.XML"; }
};

template <>
struct Codec<server::core::setting::system::MailTemplate> {
  static void Encode(Encoder& e, const server::core::setting::system::MailTemplate& v) { e.String(v.Value); }
  static Result<void> Decode(const Node& n, server::core::setting::system::MailTemplate& v, DecodeState&);
  static bool IsEmpty(const server::core::setting::system::MailTemplate&) { return false; }
  static std::string GoType() { return "system.MailTemplate"; }
};

}  // namespace base::json
