/*
 * Checks and stores the text of typed flags. The operation and the format go through the JSON
 * decoder of their server type, while the entry type is compared directly.
 */
#include "client/cmd/flags.h"

namespace client::cmd {

namespace {

// The text as a JSON string literal, quotes added and nothing escaped.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

base::Result<void> CSVOperationFlag::Set(std::string_view text) {
  // Decoded into a local first, so a rejected text leaves the earlier value of OP in place.
  server::core::csvop::Operation op;
  if (auto r = base::json::Unmarshal(Quoted(text), op); !r) return r;
  OP = std::move(op);
  return {};
}

std::vector<std::string> CSVOperationFlag::Choices() { return server::core::csvop::Operations(); }

base::Result<void> EntryTypeFlag::Set(std::string_view text) {
  // The comparison is exact and case-sensitive: "User" is refused.
  if (text != "user" && text != "group" && text != "ou") return base::Fail("invalid entry type: " + std::string(text));
  Type = server::core::entry::Type(std::string(text));
  return {};
}

base::Result<void> FormatFlag::Set(std::string_view text) {
  // As with the operation, format changes only after the decoding has succeeded.
  server::api::handler::ResponseFormat f;
  if (auto r = base::json::Unmarshal(Quoted(text), f); !r) return r;
  format = std::move(f);
  return {};
}

}  // namespace client::cmd
