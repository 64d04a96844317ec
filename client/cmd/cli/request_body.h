// Where a -data value comes from: the value itself (JSON text), a file
// (@PATH) or standard input (- or @-). Neither form is valid JSON, so no
// body that decodes changes meaning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/core/context.h"
#include "base/core/error.h"

namespace client::cmd::cli {

// A body read from a file or standard input is refused beyond this size.
inline constexpr size_t kMaxRequestBody = 64 << 20;

// The request body a -data value names. A file is read only when it is a
// regular file or a pipe (standard input may also be a socket), at most
// kMaxRequestBody bytes; errors name the path ("open PATH: no such file or
// directory", "read PATH: is a directory"). A wait for input ends when ctx
// does, with its error.
base::Result<std::string> ReadRequestBody(const base::Context& ctx, std::string_view value);

// Replaces data with the body it names. On failure the error is logged as
// "invalid data", as a body that does not decode is, and false returned
// (the command then ends with a usage error).
bool ResolveData(const base::Context& ctx, std::string& data);

}  // namespace client::cmd::cli
