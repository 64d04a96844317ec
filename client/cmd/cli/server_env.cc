/*
 * Builds the server-env command, which requests the server environment given by -name and prints
 * the result. Parsing fills a shared record, the required check looks for an empty name in it, and
 * the run step reads it last.
 */
#include "client/api/server.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/subpath.h"
#include "server/api/value/status.h"

namespace client::cmd::cli {

namespace {

// The flag field of the server-env command.
struct serverEnvCommand {
  std::string name;
};

}  // namespace

base::program::Command ServerEnvCommand(const Env& env) {
  // Shared by the three lambdas below, so the record outlives this function; env is held by
  // reference and must outlive the command.
  auto s = std::make_shared<serverEnvCommand>();
  return {
      .name = "server-env",
      .synopsis = "handle server environment",
      .usage = "server-env -name status:\n  Get the server environment status.\n",
      .set_flags = [s](base::flag::FlagSet& f) { f.StringVar(&s->name, "name", "", "environment name"); },
      .required = [s] { return MissingIf(s->name.empty(), "required environment name"); },
      .run =
          [s, &env](const Call& call) {
            return FinishPrinting(call, api::GetServerEnv(call.ctx, *env.client, s->name),
                                  "failed to get server environment");
          },
  };
}

}  // namespace client::cmd::cli
