#include "client/cmd/flags.h"

namespace client::cmd {

namespace {

// The text as a JSON string literal, quotes added and nothing escaped.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

base::Result<void> CSVOperationFlag::Set(std::string_view text) {
  server::core::csvop::Operation op;
  if (auto r = base::json::Unmarshal(Quoted(text), op); !r) return r;
  OP = std::move(op);
  return {};
}

base::Result<void> EntryTypeFlag::Set(std::string_view text) {
  if (text != "user" && text != "group" && text != "ou") return base::Fail("invalid entry type: " + std::string(text));
  Type = text;
  return {};
}

base::Result<void> FormatFlag::Set(std::string_view text) {
  auto node = base::json::Parse(Quoted(text));
  if (!node) return base::Fail(node.error());
  if (node->kind != base::json::Node::Kind::kString) return base::Fail("should be a string");
  if (node->text != "json" && node->text != "csv") {
    return base::Fail("format should be \"json\" or \"csv\": " + node->text);
  }
  format = node->text;
  return {};
}

}  // namespace client::cmd
