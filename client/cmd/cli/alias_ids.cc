// The user-ids and group-ids commands: entries looked up by an alias
// attribute and value.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

class AliasIDsCommand : public DataCommand {
 public:
  AliasIDsCommand(const Env& env, std::string type) : DataCommand(env), type_(std::move(type)) {}
  std::string Name() const override { return type_ + "-ids"; }
  std::string Synopsis() const override { return "handle " + type_ + "-ids api"; }
  std::string Usage() const override {
    return type_ +
           "-ids -data '{\"aliasAttribute\":\"objectGUID\",\"aliasValue\":\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\"}':\n"
           "  Get the " +
           type_ + " IDs (dn, entryUUID, primaryID) by the alias attribute.\n";
  }

 protected:
  ExitStatus Run(const base::Context& ctx) override {
    if (method_ != "get") return ExitStatus::kSuccess;
    server::api::handler::AliasRequest req;
    if (!DecodeData(data_, req)) return ExitStatus::kUsageError;
    auto ids = api::getEntryIDs(client(), ctx, "/p/" + type_ + "/ids", req.AliasAttribute, req.AliasValue);
    if (!ids) return Failed("failed to get " + type_ + " dn", ids.error());
    base::log::Info("success");
    prettyPrint(*ids);
    return ExitStatus::kSuccess;
  }

 private:
  std::string type_;
};

}  // namespace

std::shared_ptr<Command> NewUserIdsCommand(const Env& env) { return std::make_shared<AliasIDsCommand>(env, "user"); }
std::shared_ptr<Command> NewGroupIdsCommand(const Env& env) { return std::make_shared<AliasIDsCommand>(env, "group"); }

}  // namespace client::cmd::cli
