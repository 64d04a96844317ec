// The user-ids and group-ids commands: entries looked up by an alias
// attribute and value.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

// Builds both commands from one template, where `type` shapes the command name, the usage text,
// the request path and the error message: "user" gives user-ids and /p/user/ids. The run lambda
// copies `type`, as the parameter may be gone when the command runs, but holds `env` by reference,
// so `env` must outlive the command.
base::program::Command AliasIDsCommand(const Env& env, const std::string& type) {
  return DataRecord({
      .name = type + "-ids",
      .synopsis = "handle " + type + "-ids api",
      .usage =
          type +
          "-ids -data '{\"aliasAttribute\":\"objectGUID\",\"aliasValue\":\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\"}':\n"
          "  Get the " +
          type + " IDs (dn, entryUUID, primaryID) by the alias attribute.\n",
      .run =
          [&env, type](const Call& call, const DataFlags& d) {
            if (d.method != "get") return ExitStatus::kSuccess;
            server::api::handler::AliasRequest req;
            // DecodeData has logged the error already, so only the status is returned.
            if (!DecodeData(d.data, req)) return ExitStatus::kUsageError;
            auto ids =
                api::getEntryIDs(call.ctx, *env.client, "/p/" + type + "/ids", req.AliasAttribute, req.AliasValue);
            if (!ids) return Fail("failed to get " + type + " dn", {{"err", ids.error()}});
            base::log::Info("success");
            prettyPrint(*ids, call.out);
            return ExitStatus::kSuccess;
          },
  });
}

}  // namespace

// The string given here becomes part of the request path, so it must match the server's route.
base::program::Command UserIdsCommand(const Env& env) { return AliasIDsCommand(env, "user"); }
base::program::Command GroupIdsCommand(const Env& env) { return AliasIDsCommand(env, "group"); }

}  // namespace client::cmd::cli
