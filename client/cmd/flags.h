// Typed flag values of morva-cli's commands: each checks its text when the
// flag is parsed, so a bad value ends in the flag parser's message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/error.h"
#include "base/flag/pathflag.h"
#include "server/api/handler/entry.h"
#include "server/core/csvop/operation.h"
#include "server/core/entry/type.h"

namespace client::cmd {

// A CSV batch operation; the text is decoded as the operation's JSON form
// (quoted as it is), so the operation's own messages reject it.
struct CSVOperationFlag {
  server::core::csvop::Operation OP;

  base::Result<void> Set(std::string_view text);
  std::string String() const { return OP.value; }
  static std::vector<std::string> Choices();
};

// An entry type: exactly "user", "group" or "ou".
struct EntryTypeFlag {
  server::core::entry::Type Type;

  base::Result<void> Set(std::string_view text);
  std::string String() const { return Type.value; }
  static std::vector<std::string> Choices() { return {"user", "group", "ou"}; }
};

// The format of downloaded passwords, "json" or "csv"; "csv" when unset.
// The text is decoded as the format's JSON form (quoted as it is).
struct FormatFlag {
  std::optional<server::api::handler::ResponseFormat> format;

  base::Result<void> Set(std::string_view text);
  std::string String() const { return Format().value; }
  static std::vector<std::string> Choices() { return {"csv", "json"}; }
  server::api::handler::ResponseFormat Format() const {
    return format.value_or(server::api::handler::ResponseFormat{"csv"});
  }
};

// A path that must exist, kept absolute with its directory ("abs: %s,
// dir: %s"). The same value the tools' path flags use.
using PathFlag = base::flag::PathFlag;

}  // namespace client::cmd
