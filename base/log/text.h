// The text line form: key=value pairs, values quoted only when needed.
#pragma once

#include <string>
#include <string_view>

namespace base::log {

// True when a key or value must be written with Quote: it is empty, or holds
// an ASCII space, '=', '"' or control character (a backslash alone does not
// count), or a non-ASCII rune that is invalid UTF-8, U+FFFD, a space or not
// printable.
bool NeedsQuoting(std::string_view s);

// s as is, or Quote(s) when it needs quoting.
void AppendTextString(std::string& out, std::string_view s);

}  // namespace base::log
