// Distinguished names (RFC 4514): a parser and the canonical writer. Request
// bodies carry DNs in the canonical form, and queries on DN fields compare
// canonical texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"

namespace server::lib::dn {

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
  std::vector<RelativeDN> rd_ns;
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

}  // namespace server::lib::dn
