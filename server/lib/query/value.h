// The values a query holds and compares. JSON text yields strings, booleans,
// doubles and null; the other kinds arise in queries and comparisons built
// in code (integers of given widths, single precision, times, string lists).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/gotext/gotime.h"
#include "base/json/json.h"

namespace server::lib::query {

// Go's platform-width int and uint, told apart from int64 and uint64.
struct Int {
  int64_t v = 0;
  friend bool operator==(const Int&, const Int&) = default;
};
struct Uint {
  uint64_t v = 0;
  friend bool operator==(const Uint&, const Uint&) = default;
};

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

// Any other value (objects, arrays of anything), kept as JSON.
struct Other {
  base::json::Any v;
  friend bool operator==(const Other&, const Other&) = default;
};

using Value = std::variant<Null, std::string, bool, double, float, int32_t, int64_t, Int, uint32_t, uint64_t, Uint,
                           base::Time, std::vector<std::string>, Other>;

// The value's JSON form (times in RFC 3339).
base::json::Any ToAny(const Value& v);
// Go's %T of the value ("string", "float64", "int", "time.Time", ...).
std::string TypeName(const Value& v);
// A scalar: a string, a boolean, a number of any kind but 8 or 16 bits, or
// null when nulls are allowed.
bool IsScalar(const Value& v, bool allow_null);

}  // namespace server::lib::query
