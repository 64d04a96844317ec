// The .env file beside a Compose file: KEY=value lines with comments, an
// optional `export`, single quotes (literal), double quotes (escapes and
// substitution, may span lines) and unquoted values (substitution, a " #"
// starts a comment). Values are substituted from the variables defined
// earlier in the same file.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "base/core/error.h"

namespace tools::compose {

using Variables = std::map<std::string, std::string>;

// The variables of an env file's text; a later definition wins. Errors name
// the line, never its text: "line 3: unterminated quoted value".
base::Result<Variables> ParseDotEnv(std::string_view text);

// The most bytes of an env file that are read.
inline constexpr size_t kMaxDotEnv = 1 << 20;

// Reads and parses the file, when it is a regular file (a FIFO or device
// is refused without waiting): "failed to read <path>: <reason>".
base::Result<Variables> ReadDotEnv(const std::string& path);

}  // namespace tools::compose
