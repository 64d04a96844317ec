// The user, group and ou commands: one entry read, created, updated,
// deleted or excluded.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

using server::core::entry::IDs;
using server::core::entry::Type;

// What sets the user, group and ou commands apart. `type` names the command and picks the request
// path, so it changes what is sent; the other three fields only fill the usage text.
struct EntryKind {
  Type type;
  std::string dn;          // the sample DN of the usage text
  std::string attributes;  // the sample attributes of a creation
  std::string article;     // "a" or "an"
};

// Builds the six examples of the help from one template. The dn is wrapped in quotes here, so it
// must need no JSON escaping, while the attributes are pasted as they stand and must already be a
// JSON object. The article makes the create line read "a user" but "an ou".
std::string EntryUsage(const EntryKind& k) {
  const std::string& t = k.type.value;
  const std::string dn = "\"dn\":\"" + k.dn + "\"";
  return t + " -method get -data '{" + dn + "}':\n  Get the " + t +
         ". Also can be identified by entryUUID, primaryID or uniqueID.\n" + t + " -method post -data '{" + dn +
         ",\"attributes\":" + k.attributes + "}':\n  Create " + k.article + " " + t + ".\n" + t +
         " -method put -data '{" + dn +
         ",\"attributes\":{\"description\":[\"updated\"]},\"merge\":true}':\n  Update the " + t + ".\n" + t +
         " -method delete -data '{" + dn + "}':\n  Delete the " + t + ".\n" + t + " -method post -exclusion -data '{" +
         dn + "}':\n  Create the " + t + " exclusion.\n" + t + " -method put -exclusion -data '{" + dn +
         ",\"exclusion\":true}':\n  Update the " + t + " exclusion.\n";
}

// The flag field of the user, group and ou commands beyond -method and
// -data.
struct EntryFlags {
  // Sends put and post to the exclusion endpoint instead of the entry itself; get and delete
  // ignore it.
  bool exclusion = false;
};

// Reached only from executeEntry after it has narrowed the method to put or post, so anything that
// is not "post" is treated as a put here. The entry type travels in the path, for example the user
// type's path followed by "/exclusion".
ExitStatus excludeEntry(const Call& call, api::Client& client, const EntryKind& kind, const DataFlags& d) {
  server::api::handler::ExclusionRequest req;
  if (!DecodeData(d.data, req)) return ExitStatus::kUsageError;
  const std::string path = api::TypePath(kind.type) + "/exclusion";
  // A creation passes only the IDs, so an "exclusion" value in a post body has no effect; an
  // update passes the value too, which is why the put example of the usage carries
  // "exclusion":true.
  auto r = d.method == "post" ? api::createEntryExclusion(call.ctx, client, path, req.IDs)
                              : api::updateEntryExclusion(call.ctx, client, path, req.IDs, req.Exclusion);
  if (!r) {
    return Fail("failed to request the entry exclusion",
                {{"method", d.method}, {"type", kind.type.value}, {"err", r.error()}});
  }
  base::log::Info("success exclusion");
  return ExitStatus::kSuccess;
}

// Picks the request by method, and with it the shape of -data: get and delete decode bare IDs, put
// and post a whole entry request, or an exclusion request when the flag is set. A body that does
// not decode ends with the usage status before any call. Only get prints to call.out; the changing
// methods report success through the log.
ExitStatus executeEntry(const Call& call, api::Client& c, const EntryKind& kind, const EntryFlags& flags,
                        const DataFlags& d) {
  const std::string& type = kind.type.value;
  if (d.method == "get" || d.method == "delete") {
    IDs ids;
    if (!DecodeData(d.data, ids)) return ExitStatus::kUsageError;
    // Set after decoding so that the command word decides the type, whatever the body held.
    ids.Type = kind.type;
    if (d.method == "get") {
      auto entry = api::Retrieve(call.ctx, c, ids);
      if (!entry) return Fail("failed to get entry", {{"type", type}, {"err", entry.error()}});
      base::log::Info("success");
      prettyPrint(*entry, call.out);
      return ExitStatus::kSuccess;
    }
    auto resp = api::Delete(call.ctx, c, ids);
    if (!resp) return Fail("failed to delete entry", {{"type", type}, {"err", resp.error()}});
    base::log::Info("success", {{"nid", resp->NotificationID}});
    return ExitStatus::kSuccess;
  }
  // This test has to come before the exclusion branch, because excludeEntry takes every method but
  // post for a put.
  if (d.method != "put" && d.method != "post") return ExitStatus::kSuccess;
  // Branches before the body is decoded, since an exclusion body is an ExclusionRequest and not an
  // EntryRequest.
  if (flags.exclusion) return excludeEntry(call, c, kind, d);
  server::api::handler::EntryRequest req;
  if (!DecodeData(d.data, req)) return ExitStatus::kUsageError;
  const std::string path = api::TypePath(kind.type);
  // Both calls share one path and one request type, so the method alone tells an update from a
  // creation.
  auto resp = d.method == "put" ? api::updateEntry(call.ctx, c, path, req) : api::createEntry(call.ctx, c, path, req);
  if (!resp) {
    return Fail(d.method == "put" ? "failed to update entry" : "failed to create entry",
                {{"type", type}, {"err", resp.error()}});
  }
  base::log::Info("success", {{"nid", resp->NotificationID}});
  return ExitStatus::kSuccess;
}

// The exclusion flag lives in a shared struct: more_flags binds it, the parse fills it and run
// reads it, so both lambdas must hold the same pointer. No default method is given, so
// DataRecord's "get" applies. `env` is held by reference and must outlive the record.
base::program::Command EntryCommand(const Env& env, EntryKind kind) {
  auto flags = std::make_shared<EntryFlags>();
  return DataRecord({
      .name = kind.type.value,
      .synopsis = "handle " + kind.type.value + " api",
      .usage = EntryUsage(kind),
      .methods = {"get", "post", "put", "delete"},
      .more_flags =
          [flags](base::flag::FlagSet& f) {
            // The struct lives as long as the record, so the value starts from false each time the
            // flags are registered.
            flags->exclusion = false;
            f.BoolVar(&flags->exclusion, "exclusion", false, "update exclusion");
          },
      .run = [&env, flags, kind](const Call& call,
                                 const DataFlags& d) { return executeEntry(call, *env.client, kind, *flags, d); },
  });
}

}  // namespace

base::program::Command UserCommand(const Env& env) {
  return EntryCommand(env, {.type = server::core::entry::kUser,
                            .dn = "uid=user1,ou=People,dc=example,dc=com",
                            .attributes = R"({"cn":["user1"],"sn":["user1"],"uid":["user1"]})",
                            .article = "a"});
}

base::program::Command GroupCommand(const Env& env) {
  return EntryCommand(env, {.type = server::core::entry::kGroup,
                            .dn = "cn=group1,ou=Groups,dc=example,dc=com",
                            .attributes = R"({"cn":["group1"]})",
                            .article = "a"});
}

base::program::Command OuCommand(const Env& env) {
  return EntryCommand(env, {.type = server::core::entry::kOU,
                            .dn = "ou=People,dc=example,dc=com",
                            .attributes = R"({"ou":["People"]})",
                            .article = "an"});
}

}  // namespace client::cmd::cli
