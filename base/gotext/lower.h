// Go's strings.ToLower: full Unicode lower-casing of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Every rune mapped to its lower case (unicode.ToLower). ASCII text takes a
// fast path; a byte that is not valid UTF-8 becomes U+FFFD, as Go's
// strings.Map writes it.
std::string ToLower(std::string_view s);

}  // namespace base
