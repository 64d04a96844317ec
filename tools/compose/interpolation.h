// Variable substitution in Compose files and their .env files: $VAR,
// ${VAR}, ${VAR:-default}, ${VAR-default}, ${VAR:?error}, ${VAR?error},
// ${VAR:+replacement}, ${VAR+replacement}, and $$ for a literal dollar.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/core/error.h"
#include "base/core/function.h"

namespace tools::compose {

// A variable's value, or nothing when it is not set.
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// Called with the name of each variable that is used without a value and
// without a default (it becomes the empty text).
using OnUnset = std::function<void(const std::string& name)>;

// The payload of the error of a required variable (${VAR:?err}).
struct MissingRequiredError {
  std::string variable;
  std::string reason;
};

// The payload of the error of a reference nested in defaults, replacements
// or error texts more than kMaxNesting levels deep.
struct NestingTooDeep {};
inline constexpr int kMaxNesting = 64;

// Substitutes the variables of `text`. A '$' that starts no reference
// ("$1", "a $ b", a trailing '$') stays as it is. Defaults, replacements
// and error texts may hold references themselves. Fails on a malformed
// braced reference ("invalid interpolation format") and on a required
// variable without a value ("required variable VAR is missing a value:
// err", payload MissingRequiredError), and on references nested too deeply
// (payload NestingTooDeep).
base::Result<std::string> Interpolate(std::string_view text, const Lookup& lookup, const OnUnset& on_unset = {});

}  // namespace tools::compose
