// Go's strconv texts: quoting and number/boolean parsing with their errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base {

// utf8.DecodeRuneInString: the first rune of s and its length in bytes.
// An invalid or truncated sequence (overlong forms and surrogates included)
// gives valid == false and size 1; an empty s gives size 0.
struct DecodedRune {
  char32_t rune = 0xFFFD;
  size_t size = 0;
  bool valid = false;
};
DecodedRune DecodeRune(std::string_view s);
// utf8.AppendRune for a valid rune: its UTF-8 bytes appended to out.
void AppendRune(std::string& out, char32_t r);

// strconv.Quote: double quotes, Go escapes (\a \b \f \n \r \t \v \\ \",
// \xNN for invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printable runes).
std::string Quote(std::string_view s);

// Text from a peer made safe for a terminal: every control character (C0,
// DEL, and the C1 code points U+0080..U+009F) written as \xHH with its code
// point, except \n and \t written as backslash-n and backslash-t; a byte
// that is not part of valid UTF-8 is written as \xHH too. Everything else,
// UTF-8 text included, is unchanged.
std::string EscapeControl(std::string_view s);

// strconv.IsPrint, approximated outside ASCII: every valid rune from U+00A1
// is printable except spaces, format characters, line and paragraph
// separators, private-use and noncharacter code points, and the planes
// without assigned characters (4 to 13, most of 14). Unassigned code points
// inside the other planes count as printable.
bool IsPrint(char32_t r);

// The error of strconv.ParseInt and friends:
// `strconv.ParseInt: parsing "abc": invalid syntax` or
// `strconv.ParseInt: parsing "99999999999": value out of range`.
// The payload NumError lets callers tell the two apart (the error is a leaf:
// look for the payload, not for ErrSyntax/ErrRange in the chain).
struct NumError {
  std::string func;  // "ParseInt", "ParseUint", "ParseBool", "ParseFloat"
  std::string num;
  bool out_of_range = false;
};
inline const Error kErrSyntax("invalid syntax");
inline const Error kErrRange("value out of range");

// base 0 accepts the 0x, 0o, 0b and 0 prefixes and underscores, like Go.
// bit_size 0 means 64.
Result<int64_t> ParseInt(std::string_view s, int base, int bit_size);
Result<uint64_t> ParseUint(std::string_view s, int base, int bit_size);
// Also `invalid base N` and `invalid bit size N` for bad arguments.
// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False.
Result<bool> ParseBool(std::string_view s);
// strconv.ParseFloat(s, 64): decimal and 0x hexadecimal (with a p exponent)
// forms, underscores between digits, "inf", "infinity" and "nan" in any case.
// Overflow gives value out of range; underflow gives zero without error.
Result<double> ParseFloat(std::string_view s);

// strconv.FormatFloat(f, fmt, -1, 64): the shortest text that reads back
// the same, in format 'f', 'e' or 'g'.
std::string FormatFloat(double f, char fmt);

}  // namespace base
