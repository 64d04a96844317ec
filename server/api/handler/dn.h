// Distinguished names (RFC 4514): a parser and the canonical writer used in
// request bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/core/error.h"
#include "base/json/json.h"

namespace server::api::handler {

// One type=value pair; the value is unescaped (raw bytes).
struct AttributeTypeAndValue {
  std::string Type;
  std::string Value;
  friend bool operator==(const AttributeTypeAndValue&, const AttributeTypeAndValue&) = default;
};

struct RelativeDN {
  std::vector<AttributeTypeAndValue> Attributes;
  friend bool operator==(const RelativeDN&, const RelativeDN&) = default;
};

struct DN {
  std::vector<RelativeDN> RDNs;
  friend bool operator==(const DN&, const DN&) = default;
};

// RFC 4514: RDNs separated by "," or ";", multi-valued RDNs joined by "+",
// escapes of a special character or of two hex digits, "#" values holding
// a BER encoding (the value is the encoding's contents), spaces around
// types and values dropped unless escaped. A text of spaces only is the
// empty DN.
base::Result<DN> ParseDN(std::string_view text);

// The canonical text: lower-cased types, sorted pairs inside an RDN, values
// escaped byte by byte (lower-case hex for bytes outside 0x20..0x7E).
std::string CanonicalDN(const DN& dn);

// A DN held parsed and as its canonical text. JSON: a string.
class DNParameter {
 public:
  // Parses text; on failure returns the parser's error and leaves the
  // parameter as it was.
  base::Result<void> Parse(std::string_view text);
  // The canonical text ("" until a text has been parsed).
  const std::string& String() const { return text_; }
  const std::optional<handler::DN>& Parsed() const { return dn_; }

 private:
  std::optional<handler::DN> dn_;
  std::string text_;
};

}  // namespace server::api::handler

template <>
struct base::json::Codec<server::api::handler::DNParameter> {
  using P = server::api::handler::DNParameter;
  static void Encode(Encoder& e, const P& p) { e.String(p.String()); }
  // "dn should be a string" for a non-string; null is the empty text.
  static Result<void> Decode(const Node& n, P& p, DecodeState&) {
    if (n.kind == Node::Kind::kNull) return p.Parse("");
    if (n.kind != Node::Kind::kString) return Fail("dn should be a string");
    return p.Parse(n.text);
  }
  static bool IsEmpty(const P& p) { return p.String().empty(); }
  static std::string GoType() { return "handler.DNParameter"; }
};
