// What the ten wharfie commands share: the management client and the broker
// settings read before any command runs, and the outcome records.
#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/program/program.h"
#include "server/api/queue/client.h"
#include "server/config/message_queue.h"

namespace tools::cmd::wharfie {

// What main hands to the commands, filled by the program's preparation
// before dispatch; the commands are built (for help and listings) before.
struct Env {
  std::optional<server::api::queue::ManagementClient> client;
  server::config::MessageQueue settings;
};

// The exchange types a broker knows, offered by shell completion.
inline std::vector<std::string> ExchangeTypes() { return {"direct", "fanout", "headers", "topic"}; }

// INFO ok with attrs and status 0 on success; ERROR failed with attrs and
// err, status 1, on failure.
base::program::ExitStatus Outcome(const base::Result<void>& r, std::string_view ok, std::string_view failed,
                                  std::vector<base::log::Attr> attrs,
                                  std::source_location loc = std::source_location::current());

// A record as json.MarshalIndent writes it with two spaces, and a line end.
template <class T>
std::string Indented(const T& v) {
  auto out = base::json::Indent(base::json::Marshal(v, true), "", "  ");
  return (out ? *out : std::string()) + "\n";
}

}  // namespace tools::cmd::wharfie
