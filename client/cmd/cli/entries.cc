// The users, groups and ous commands: a page of entries, filtered and
// sorted.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

using server::core::sort::kDescending;

// DataRecord has already read -data and turned away an empty one, so d.data holds text here,
// though not necessarily a well-formed body. A body that fails to parse ends with the usage status
// before the client is touched; a failed call goes through Fail with the entry type.
ExitStatus executeEntries(const Call& call, api::Client& client, const server::core::entry::Type& type,
                          const std::string& default_key, const DataFlags& d) {
  if (d.method != "get") return ExitStatus::kSuccess;
  // The key and direction are the defaults the usage text promises: `users -data '{}'` lists by
  // dn, descending, while a body with its own sort, such as dn with asc, is listed that way.
  auto body = api::makeListRequestBody(d.data, default_key, kDescending);
  if (!body) {
    base::log::Error("invalid data", {{"err", body.error()}});
    return ExitStatus::kUsageError;
  }
  auto entries = api::ListEntries(call.ctx, client, type, *body);
  if (!entries) return Fail("failed to get entries", {{"type", type.value}, {"err", entries.error()}});
  base::log::Info("success");
  prettyPrint(*entries, call.out);
  return ExitStatus::kSuccess;
}

// The lambda keeps `env` by reference and reads env.client only when the command runs, so `env`
// must outlive the record and its client must be set by then.
base::program::Command EntriesCommand(const Env& env, server::core::entry::Type type, const std::string& name,
                                      const std::string& default_key) {
  return DataRecord({
      .name = name,
      .synopsis = "handle " + name + " api",
      .usage =
          name + " -data '{}':\n  List " + name + " with the default sort order (" + default_key + ", desc).\n" + name +
          " -data '{\"skip\":0,\"limit\":100,\"query\":{\"exclusion\":true},\"sort\":{\"key\":\"dn\",\"direction\":"
          "\"asc\"}}':\n  List " +
          name + " with skip/limit/query/sort.\n",
      .run = [&env, type = std::move(type), default_key](
                 const Call& call,
                 const DataFlags& d) { return executeEntries(call, *env.client, type, default_key, d); },
  });
}

}  // namespace

base::program::Command UsersCommand(const Env& env) {
  return EntriesCommand(env, server::core::entry::kUser, "users", "dn");
}
base::program::Command GroupsCommand(const Env& env) {
  return EntriesCommand(env, server::core::entry::kGroup, "groups", "dn");
}
// Unlike users and groups, the default key is updatedAt, so descending order puts the most
// recently updated ous first.
base::program::Command OusCommand(const Env& env) {
  return EntriesCommand(env, server::core::entry::kOU, "ous", "updatedAt");
}

}  // namespace client::cmd::cli
