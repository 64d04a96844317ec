// The file of a source position as a path within the source tree.
#pragma once

#include <string_view>

namespace base::log {

// file_name as a path within the source tree ("client/cmd/cli/csv.cc"),
// whatever the build directory, compiler launcher or install: every
// translation unit of a build is compiled from the same directory with the
// same path rewriting, so the prefix this file was compiled with is the
// prefix of every other. A name outside the tree is returned unchanged.
std::string_view SourceFile(std::string_view file_name);

}  // namespace base::log
