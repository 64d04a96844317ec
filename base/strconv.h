// Go's strconv texts: quoting and number/boolean parsing with their errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// strconv.Quote: double quotes, Go escapes (\a \b \f \n \r \t \v \\ \",
// \xNN for invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printable runes).
std::string Quote(std::string_view s);

// The error of strconv.ParseInt and friends:
// `strconv.ParseInt: parsing "abc": invalid syntax` or
// `strconv.ParseInt: parsing "99999999999": value out of range`.
// The payload NumError lets callers tell the two apart.
struct NumError {
  std::string func;  // "ParseInt", "ParseUint", "ParseBool", "ParseFloat"
  std::string num;
  bool out_of_range = false;
};
inline const Error ErrSyntax("invalid syntax");
inline const Error ErrRange("value out of range");

// base 0 accepts the 0x, 0o, 0b and 0 prefixes and underscores, like Go.
// bit_size 0 means 64.
Result<int64_t> ParseInt(std::string_view s, int base, int bit_size);
Result<uint64_t> ParseUint(std::string_view s, int base, int bit_size);
// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
Result<bool> ParseBool(std::string_view s);
Result<double> ParseFloat(std::string_view s);

// strconv.FormatFloat(f, fmt, -1, 64): the shortest text that reads back
// the same, in format 'f', 'e' or 'g'.
std::string FormatFloat(double f, char fmt);

}  // namespace base
