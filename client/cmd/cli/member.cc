// The member and members commands: group memberships added, removed and
// listed.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

class MemberCommand : public DataCommand {
 public:
  using DataCommand::DataCommand;
  std::string Name() const override { return "member"; }
  std::string Synopsis() const override { return "handle member api"; }
  std::string Usage() const override {
    const std::string parts =
        R"({"group":{"dn":"cn=group1,ou=Groups,dc=example,dc=com"},"member":{"dn":"uid=user1,ou=People,dc=example,dc=com"}})";
    return "member -method post -data '" + parts + "':\n  Add the member to the group.\nmember -method delete -data '" +
           parts + "':\n  Remove the member from the group.\n";
  }

 protected:
  std::vector<std::string> Methods() const override { return {"post", "delete"}; }
  ExitStatus Run(const base::Context& ctx) override {
    if (method_ != "post" && method_ != "delete") return ExitStatus::kSuccess;
    server::api::handler::MemberRequest req;
    if (!DecodeData(data_, req)) return ExitStatus::kUsageError;
    const bool post = method_ == "post";
    auto resp = api::memberRequest(client(), ctx, post ? "POST" : "DELETE", req);
    if (!resp) return Failed(post ? "failed to create member" : "failed to delete member", resp.error());
    base::log::Info("success", {{"nid", resp->NotificationID}});
    return ExitStatus::kSuccess;
  }
};

class MembersCommand : public DataCommand {
 public:
  using DataCommand::DataCommand;
  std::string Name() const override { return "members"; }
  std::string Synopsis() const override { return "handle members api"; }
  std::string Usage() const override {
    return "members -data '{}':\n  List members with the default sort order (registeredAt, desc).\n"
           "members -data "
           "'{\"skip\":0,\"limit\":100,\"query\":{\"group.dn\":\"cn=group1,ou=Groups,dc=example,dc=com\"},\"sort\":{"
           "\"key\":\"_id\",\"direction\":\"asc\"}}':\n  List members with skip/limit/query/sort.\n";
  }

 protected:
  ExitStatus Run(const base::Context& ctx) override {
    if (method_ != "get") return ExitStatus::kSuccess;
    auto body = api::makeListRequestBody(data_, "registeredAt", server::core::sort::kDescending);
    if (!body) {
      base::log::Error("invalid data", {{"err", body.error()}});
      return ExitStatus::kUsageError;
    }
    auto members = api::getMembers(client(), ctx, "/p/group/members", *body);
    if (!members) return Failed("failed to get members", members.error());
    base::log::Info("success");
    prettyPrint(*members);
    return ExitStatus::kSuccess;
  }
};

}  // namespace

std::shared_ptr<Command> NewMemberCommand(const Env& env) { return std::make_shared<MemberCommand>(env); }
std::shared_ptr<Command> NewMembersCommand(const Env& env) { return std::make_shared<MembersCommand>(env); }

}  // namespace client::cmd::cli
