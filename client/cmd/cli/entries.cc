// The users, groups and ous commands: a page of entries, filtered and
// sorted.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

using server::core::sort::kDescending;

class EntriesCommand : public DataCommand {
 public:
  EntriesCommand(const Env& env, server::core::entry::Type type, std::string name, std::string default_key)
      : DataCommand(env), type_(std::move(type)), name_(std::move(name)), default_key_(std::move(default_key)) {}
  std::string Name() const override { return name_; }
  std::string Synopsis() const override { return "handle " + name_ + " api"; }
  std::string Usage() const override {
    return name_ + " -data '{}':\n  List " + name_ + " with the default sort order (" + default_key_ + ", desc).\n" +
           name_ +
           " -data '{\"skip\":0,\"limit\":100,\"query\":{\"exclusion\":true},\"sort\":{\"key\":\"dn\",\"direction\":"
           "\"asc\"}}':\n  List " +
           name_ + " with skip/limit/query/sort.\n";
  }

 protected:
  ExitStatus Run(const base::Context& ctx) override { return executeEntries(ctx); }

 private:
  ExitStatus executeEntries(const base::Context& ctx) {
    if (method_ != "get") return ExitStatus::kSuccess;
    auto body = api::makeListRequestBody(data_, default_key_, kDescending);
    if (!body) {
      base::log::Error("invalid data", {{"err", body.error()}});
      return ExitStatus::kUsageError;
    }
    auto entries = api::ListEntries(ctx, client(), type_, *body);
    if (!entries) return Failed("failed to get entries", entries.error(), {{"type", type_.value}});
    base::log::Info("success");
    prettyPrint(*entries);
    return ExitStatus::kSuccess;
  }

  server::core::entry::Type type_;
  std::string name_;
  std::string default_key_;
};

}  // namespace

std::shared_ptr<Command> NewUsersCommand(const Env& env) {
  return std::make_shared<EntriesCommand>(env, server::core::entry::kUser, "users", "dn");
}
std::shared_ptr<Command> NewGroupsCommand(const Env& env) {
  return std::make_shared<EntriesCommand>(env, server::core::entry::kGroup, "groups", "dn");
}
std::shared_ptr<Command> NewOusCommand(const Env& env) {
  return std::make_shared<EntriesCommand>(env, server::core::entry::kOU, "ous", "updatedAt");
}

}  // namespace client::cmd::cli
