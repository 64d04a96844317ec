/*
 * Builds the server-login command, whose single operation deletes the login sessions on the
 * server. The flags land in a shared record, and DispatchSubPath turns the pair of name and method
 * into the one route listed in the run step.
 */
#include "client/api/server.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the server-login command.
struct serverLoginCommand {
  std::string name;
  std::string method;
};

}  // namespace

base::program::Command ServerLoginCommand(const Env& env) {
  auto s = std::make_shared<serverLoginCommand>();
  return {
      .name = "server-login",
      .synopsis = "handle server login",
      .usage = "server-login -name sessions -method delete:\n  Delete all login sessions.\n",
      .set_flags =
          [s](base::flag::FlagSet& f) {
            f.StringVar(&s->name, "name", "", "sub path name");
            // The default get matches no route below, so giving only -name sessions deletes
            // nothing; the caller has to write -method delete.
            f.StringVar(&s->method, "method", "get", "http method");
            f.SetChoices("name", {"sessions"});
            f.SetChoices("method", {"delete"});
          },
      .required = [s] { return MissingIf(s->name.empty(), "required sub path name"); },
      .run =
          [s, &env](const Call& call) {
            // The route's check is null because it needs no flag beyond the name, which the
            // required step already looks at.
            return DispatchSubPath(call, s->name, s->method,
                                   {{"sessions", "delete", nullptr, [&] {
                                       if (auto r = api::DeleteServerLoginSessions(call.ctx, *env.client); !r) {
                                         // Finish serves only the failure here: on success it
                                         // would print nothing, and this operation reports its
                                         // result on call.out.
                                         return Finish(r, "failed to delete sessions");
                                       }
                                       call.out << "\U0001F4A8 deleted all login sessions successfully \U0001F9F9"
                                                << std::endl;
                                       return ExitStatus::kSuccess;
                                     }}});
          },
  };
}

}  // namespace client::cmd::cli
