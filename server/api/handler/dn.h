// The DN parameter of request bodies: a DN kept parsed and in its canonical
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/json/json.h"
#include "server/lib/dn/dn.h"

namespace server::api::handler {

// A DN held parsed and as its canonical text. JSON: a string.
class DNParameter {
 public:
  // Parses text; on failure returns the parser's error and leaves the
  // parameter as it was.
  base::Result<void> Parse(std::string_view text);
  // The canonical text ("" until a text has been parsed).
  const std::string& String() const { return text_; }
  const std::optional<lib::dn::DN>& Parsed() const { return dn_; }

 private:
  std::optional<lib::dn::DN> dn_;
  std::string text_;
};

}  // namespace server::api::handler

template <>
struct base::json::Codec<server::api::handler::DNParameter> {
  using P = server::api::handler::DNParameter;
  static void Encode(Encoder& e, const P& p) { e.String(p.String()); }
  // "dn should be a string" for a non-string; null is the empty text.
  static Result<void> Read(Reader& r, P& p, DecodeState&) {
    Node::Kind k;
    if (!r.Peek(k)) return Reader::SyntaxError();
    if (k == Node::Kind::kNull) return r.ReadNull() ? p.Parse("") : Reader::SyntaxError();
    if (k != Node::Kind::kString) return Fail("dn should be a string");
    std::string_view text;
    if (!r.ReadStringView(text)) return Reader::SyntaxError();
    return p.Parse(text);
  }
  static bool IsEmpty(const P& p) { return p.String().empty(); }
  static std::string GoType() { return "handler.DNParameter"; }
};
