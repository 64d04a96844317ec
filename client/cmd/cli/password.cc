// The password command: a user's new password.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"

namespace client::cmd::cli {

// With put as the default method, -data alone is enough to change a password. The client is
// reached through env at run time, since it does not exist yet when the command is built.
base::program::Command PasswordCommand(const Env& env) {
  return DataRecord({
      .name = "password",
      .synopsis = "handle password api",
      .usage = "password -method put -data "
               "'{\"dn\":\"uid=user1,ou=People,dc=example,dc=com\",\"password\":\"new-password\"}':\n"
               "  Update the user password. The user also can be identified by entryUUID, primaryID or uniqueID.\n",
      .default_method = "put",
      .run =
          [&env](const Call& call, const DataFlags& d) {
            if (d.method != "put") return ExitStatus::kSuccess;
            server::api::handler::PasswordRequest req;
            if (!DecodeData(d.data, req)) return ExitStatus::kUsageError;
            // The identifiers are copied one by one because the DN goes from its request type to
            // text. The type is fixed to user, so this command does not address groups.
            server::core::entry::IDs ids;
            ids.Type = server::core::entry::kUser;
            ids.DN = req.IDs.DN.String();
            ids.EntryUUID = req.IDs.EntryUUID;
            ids.PrimaryID = req.IDs.PrimaryID;
            ids.UniqueID = req.IDs.UniqueID;
            auto resp = api::UpdatePassword(call.ctx, *env.client, ids, req.Password, req.UpdatedAt);
            if (!resp) return Fail("failed to update password", {{"err", resp.error()}});
            // Only the notification ID goes into the record; the password stays out of the log.
            base::log::Info("success", {{"nid", resp->NotificationID}});
            return ExitStatus::kSuccess;
          },
  });
}

}  // namespace client::cmd::cli
