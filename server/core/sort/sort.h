// The sort option of list requests: a key and a direction.
#pragma once

#include <string>

#include "base/json/json.h"

namespace server::core::sort {

// 1 ascending, -1 descending; any other value is invalid and cannot be
// written. JSON: "asc" or "desc".
struct Direction {
  int value = 0;
  friend bool operator==(const Direction&, const Direction&) = default;
  // "Ascending", "Descending" or "Unknown".
  std::string String() const;
};

inline constexpr Direction kAscending{1};
inline constexpr Direction kDescending{-1};

struct Option {
  std::string Key;
  sort::Direction Direction;
  static const base::json::Fields<Option>& JsonFields();
};

}  // namespace server::core::sort

template <>
struct base::json::Codec<server::core::sort::Direction> {
  using D = server::core::sort::Direction;
  // Fails the encoding with "... unknown direction" for an invalid value.
  static void Encode(Encoder& e, const D& d);
  // "failed to unmarshal direction: %s" (the text received) for a non-string; "direction should
  // be 'asc' or 'desc': %s" for any other text (null reads as "").
  static Result<void> Read(Reader& r, D& d, DecodeState& s);
  static bool IsEmpty(const D& d) { return d.value == 0; }
  static std::string GoType() { return "sort.Direction"; }
};
