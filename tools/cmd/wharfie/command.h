// What the ten wharfie commands share: the management client and the broker
// settings read before any command runs, the required-flag check and the
// outcome records.
#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "base/flag/subcommands.h"
#include "base/log/log.h"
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

class Command : public base::subcommands::Command {
 public:
  Command(const Env& env, std::string name, std::string synopsis, std::string usage)
      : env_(env), name_(std::move(name)), synopsis_(std::move(synopsis)), usage_(std::move(usage)) {}

  std::string Name() const override { return name_; }
  std::string Synopsis() const override { return synopsis_; }
  std::string Usage() const override { return usage_; }
  // A missing required flag prints its message on standard output and the
  // usage on standard error (status 2) before anything reaches the broker.
  base::subcommands::ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override;

 protected:
  // The message for a missing required flag (an empty value is missing),
  // or nothing.
  virtual std::optional<std::string> Missing() const { return std::nullopt; }
  virtual base::subcommands::ExitStatus run(const base::Context& ctx) = 0;

  const server::api::queue::ManagementClient& client() const { return *env_.client; }
  const server::config::MessageQueue& Settings() const { return env_.settings; }

 private:
  const Env& env_;
  std::string name_;
  std::string synopsis_;
  std::string usage_;
};

// A command whose one required flag is -name.
class NameCommand : public Command {
 public:
  NameCommand(const Env& env, std::string name, std::string synopsis, std::string usage, std::string name_usage,
              std::string required)
      : Command(env, std::move(name), std::move(synopsis), std::move(usage)),
        name_usage_(std::move(name_usage)),
        required_(std::move(required)) {}

  void SetFlags(base::flag::FlagSet& f) override { f.StringVar(&name, "name", "", name_usage_); }

 protected:
  std::optional<std::string> Missing() const override {
    if (name.empty()) return required_;
    return std::nullopt;
  }

  std::string name;

 private:
  std::string name_usage_;
  std::string required_;
};

// INFO ok with attrs and status 0 on success; ERROR failed with attrs and
// err, status 1, on failure.
base::subcommands::ExitStatus Outcome(const base::Result<void>& r, std::string_view ok, std::string_view failed,
                                      std::vector<base::log::Attr> attrs,
                                      std::source_location loc = std::source_location::current());

// ERROR msg with attrs, status 1.
base::subcommands::ExitStatus Failure(std::string_view msg, std::vector<base::log::Attr> attrs,
                                      std::source_location loc = std::source_location::current());

// A record as json.MarshalIndent writes it with two spaces, and a line end.
template <class T>
std::string Indented(const T& v) {
  auto out = base::json::Indent(base::json::Marshal(v, true), "", "  ");
  return (out ? *out : std::string()) + "\n";
}

}  // namespace tools::cmd::wharfie
