// The entry type: which kind of directory entry a request names.
#pragma once

#include <string>
#include <string_view>

#include "base/json/json.h"

namespace server::core::entry {

// "user", "group", "ou" or "credentials" once decoded from JSON; the
// commands only ever produce the first three.
struct Type {
  std::string value;

  Type() = default;
  Type(std::string v) : value(std::move(v)) {}
  Type(const char* v) : value(v) {}
  const std::string& String() const { return value; }
  friend bool operator==(const Type&, const Type&) = default;
};

inline const Type kUser{"user"};
inline const Type kGroup{"group"};
inline const Type kOU{"ou"};
inline const Type kCredentials{"credentials"};

// UnmarshalJSON of Type: "type should be a string" for a non-string, and
// "type should be \"user\" or \"group\" or \"ou\": <got>" for any other text
// (Reader::SyntaxError() on bad syntax).
base::Result<Type> ReadType(base::json::Reader& r);

}  // namespace server::core::entry

template <>
struct base::json::Codec<server::core::entry::Type> {
  static void Encode(Encoder& e, const server::core::entry::Type& t) { e.String(t.value); }
  static Result<void> Read(Reader& r, server::core::entry::Type& t, DecodeState&) {
    auto parsed = server::core::entry::ReadType(r);
    if (!parsed) return Fail(parsed.error());
    t = *std::move(parsed);
    return {};
  }
  static bool IsEmpty(const server::core::entry::Type& t) { return t.value.empty(); }
  static std::string GoType() { return "entry.Type"; }
};
