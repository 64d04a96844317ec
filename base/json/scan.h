// Pieces of the JSON reader shared by its parts (not for use outside base/json*).
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base::json {

// Go's SyntaxError texts: "invalid character 'x' <context>" with the byte
// quoted as Go's quoteChar does, and "unexpected end of JSON input".
Error InvalidChar(char c, std::string_view context);
Error UnexpectedEnd();

// The escapes that stand for themselves or a control character (\u aside).
inline bool IsSimpleEscape(char c) {
  return c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't' || c == '\\' || c == '/' || c == '"';
}

// Replaces out with the string content s (between the quotes, already
// checked by the scanner) unescaped as Go does: surrogate pairs joined, lone
// surrogates and invalid UTF-8 turned into U+FFFD. Returns whether the
// result equals s byte for byte.
bool UnquoteInto(std::string& out, std::string_view s, bool escapes);

}  // namespace base::json
