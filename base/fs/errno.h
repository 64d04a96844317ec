// Texts of system errors as Go's standard library prints them.
#pragma once

#include <string>
#include <string_view>

#include "base/core/error.h"

namespace base::fs {

// strerror's wording with the first letter in lower case ("no such file or
// directory"), unless the text starts with an acronym ("RFS specific error").
std::string ErrnoText(int err);

// Go's *fs.PathError text "<op> <path>: <errno text>", as
// "open /x: permission denied".
base::Error PathError(std::string_view op, std::string_view path, int err);

}  // namespace base::fs
