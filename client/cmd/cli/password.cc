// The password command: a user's new password.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"

namespace client::cmd::cli {

namespace {

class PasswordCommand : public DataCommand {
 public:
  explicit PasswordCommand(const Env& env) : DataCommand(env, "put") {}
  std::string Name() const override { return "password"; }
  std::string Synopsis() const override { return "handle password api"; }
  std::string Usage() const override {
    return "password -method put -data "
           "'{\"dn\":\"uid=user1,ou=People,dc=example,dc=com\",\"password\":\"new-password\"}':\n"
           "  Update the user password. The user also can be identified by entryUUID, primaryID or uniqueID.\n";
  }

 protected:
  ExitStatus Run(const base::Context& ctx) override {
    if (method_ != "put") return ExitStatus::kSuccess;
    server::api::handler::PasswordRequest req;
    if (!DecodeData(data_, req)) return ExitStatus::kUsageError;
    server::core::entry::IDs ids;
    ids.Type = server::core::entry::kUser;
    ids.DN = req.IDs.DN.String();
    ids.EntryUUID = req.IDs.EntryUUID;
    ids.PrimaryID = req.IDs.PrimaryID;
    ids.UniqueID = req.IDs.UniqueID;
    auto resp = api::UpdatePassword(client(), ctx, ids, req.Password, req.UpdatedAt);
    if (!resp) return Failed("failed to update password", resp.error());
    base::log::Info("success", {{"nid", resp->NotificationID}});
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<Command> NewPasswordCommand(const Env& env) { return std::make_shared<PasswordCommand>(env); }

}  // namespace client::cmd::cli
