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

struct EntryKind {
  Type type;
  std::string dn;          // the sample DN of the usage text
  std::string attributes;  // the sample attributes of a creation
  std::string article;     // "a" or "an"
};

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

class EntryCommand : public DataCommand {
 public:
  EntryCommand(const Env& env, EntryKind kind) : DataCommand(env), kind_(std::move(kind)) {}
  std::string Name() const override { return kind_.type.value; }
  std::string Synopsis() const override { return "handle " + kind_.type.value + " api"; }
  std::string Usage() const override { return EntryUsage(kind_); }
  void SetFlags(base::flag::FlagSet& f) override {
    DataCommand::SetFlags(f);
    exclusion = false;
    f.BoolVar(&exclusion, "exclusion", false, "update exclusion");
  }

 protected:
  ExitStatus Run(const base::Context& ctx) override { return executeEntry(ctx); }
  std::vector<std::string> Methods() const override { return {"get", "post", "put", "delete"}; }

 private:
  ExitStatus executeEntry(const base::Context& ctx) {
    api::Client& c = client();
    const std::string& type = kind_.type.value;
    if (method_ == "get" || method_ == "delete") {
      IDs ids;
      if (!DecodeData(data_, ids)) return ExitStatus::kUsageError;
      ids.Type = kind_.type;
      if (method_ == "get") {
        auto entry = api::Retrieve(ctx, c, ids);
        if (!entry) return Failed("failed to get entry", entry.error(), {{"type", type}});
        base::log::Info("success");
        prettyPrint(*entry);
        return ExitStatus::kSuccess;
      }
      auto resp = api::Delete(ctx, c, ids);
      if (!resp) return Failed("failed to delete entry", resp.error(), {{"type", type}});
      base::log::Info("success", {{"nid", resp->NotificationID}});
      return ExitStatus::kSuccess;
    }
    if (method_ != "put" && method_ != "post") return ExitStatus::kSuccess;
    if (exclusion) return excludeEntry(ctx);
    server::api::handler::EntryRequest req;
    if (!DecodeData(data_, req)) return ExitStatus::kUsageError;
    const std::string path = api::TypePath(kind_.type);
    auto resp = method_ == "put" ? api::updateEntry(c, ctx, path, req) : api::createEntry(c, ctx, path, req);
    if (!resp) {
      return Failed(method_ == "put" ? "failed to update entry" : "failed to create entry", resp.error(),
                    {{"type", type}});
    }
    base::log::Info("success", {{"nid", resp->NotificationID}});
    return ExitStatus::kSuccess;
  }

  ExitStatus excludeEntry(const base::Context& ctx) {
    server::api::handler::ExclusionRequest req;
    if (!DecodeData(data_, req)) return ExitStatus::kUsageError;
    const std::string path = api::TypePath(kind_.type) + "/exclusion";
    auto r = method_ == "post" ? api::createEntryExclusion(client(), ctx, path, req.IDs)
                               : api::updateEntryExclusion(client(), ctx, path, req.IDs, req.Exclusion);
    if (!r) {
      return Failed("failed to request the entry exclusion", r.error(),
                    {{"method", method_}, {"type", kind_.type.value}});
    }
    base::log::Info("success exclusion");
    return ExitStatus::kSuccess;
  }

  EntryKind kind_;
  bool exclusion = false;
};

}  // namespace

std::shared_ptr<Command> NewUserCommand(const Env& env) {
  return std::make_shared<EntryCommand>(env,
                                        EntryKind{server::core::entry::kUser, "uid=user1,ou=People,dc=example,dc=com",
                                                  R"({"cn":["user1"],"sn":["user1"],"uid":["user1"]})", "a"});
}

std::shared_ptr<Command> NewGroupCommand(const Env& env) {
  return std::make_shared<EntryCommand>(
      env,
      EntryKind{server::core::entry::kGroup, "cn=group1,ou=Groups,dc=example,dc=com", R"({"cn":["group1"]})", "a"});
}

std::shared_ptr<Command> NewOuCommand(const Env& env) {
  return std::make_shared<EntryCommand>(
      env, EntryKind{server::core::entry::kOU, "ou=People,dc=example,dc=com", R"({"ou":["People"]})", "an"});
}

}  // namespace client::cmd::cli
