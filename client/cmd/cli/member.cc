// The member and members commands: group memberships added, removed and
// listed.
#include "client/api/entry.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/data_command.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

// Spliced into both usage examples, so the post and delete texts show the same body: one group and
// one member, each named by its dn.
const std::string kMemberParts =
    R"({"group":{"dn":"cn=group1,ou=Groups,dc=example,dc=com"},"member":{"dn":"uid=user1,ou=People,dc=example,dc=com"}})";

}  // namespace

// The command keeps a reference to env and reads env.client only when it runs. The client is still
// empty while the command table is built and is set by the prepare step, so env has to outlive the
// command.
base::program::Command MemberCommand(const Env& env) {
  return DataRecord({
      .name = "member",
      .synopsis = "handle member api",
      .usage = "member -method post -data '" + kMemberParts +
               "':\n  Add the member to the group.\nmember -method delete -data '" + kMemberParts +
               "':\n  Remove the member from the group.\n",
      .methods = {"post", "delete"},
      .run =
          [&env](const Call& call, const DataFlags& d) {
            // Any other method ends the run here with success, before the data is decoded or a
            // request is sent. Past this check a method that is not post is delete, which the
            // choices below rely on.
            if (d.method != "post" && d.method != "delete") return ExitStatus::kSuccess;
            server::api::handler::MemberRequest req;
            if (!DecodeData(d.data, req)) return ExitStatus::kUsageError;
            const bool post = d.method == "post";
            // One call serves both directions; the same flag picks the HTTP verb here and the
            // failure text below, so the two agree.
            auto resp = api::memberRequest(call.ctx, *env.client, post ? "POST" : "DELETE", req);
            if (!resp) {
              return Fail(post ? "failed to create member" : "failed to delete member", {{"err", resp.error()}});
            }
            base::log::Info("success", {{"nid", resp->NotificationID}});
            return ExitStatus::kSuccess;
          },
  });
}

base::program::Command MembersCommand(const Env& env) {
  return DataRecord({
      .name = "members",
      .synopsis = "handle members api",
      .usage =
          "members -data '{}':\n  List members with the default sort order (registeredAt, desc).\n"
          "members -data "
          "'{\"skip\":0,\"limit\":100,\"query\":{\"group.dn\":\"cn=group1,ou=Groups,dc=example,dc=com\"},\"sort\":{"
          "\"key\":\"_id\",\"direction\":\"asc\"}}':\n  List members with skip/limit/query/sort.\n",
      .run =
          [&env](const Call& call, const DataFlags& d) {
            if (d.method != "get") return ExitStatus::kSuccess;
            // The sort key and direction are the defaults for a body that names none: -data '{}'
            // lists by registeredAt, newest first.
            auto body = api::makeListRequestBody(d.data, "registeredAt", server::core::sort::kDescending);
            // A body that cannot be built is the caller's mistake, so it ends as a usage error
            // before any request is made.
            if (!body) {
              base::log::Error("invalid data", {{"err", body.error()}});
              return ExitStatus::kUsageError;
            }
            auto members = api::getMembers(call.ctx, *env.client, "/p/group/members", *body);
            if (!members) return Fail("failed to get members", {{"err", members.error()}});
            base::log::Info("success");
            prettyPrint(*members, call.out);
            return ExitStatus::kSuccess;
          },
  });
}

}  // namespace client::cmd::cli
