/*
 * Builds the server-task command, which gets, creates, deletes or cancels a task on the server.
 * The flags are parsed into a shared record, the request body is resolved, and DispatchSubPath
 * then picks one API call by name and method. Each route carries the check for the flag it needs,
 * so a missing ID or body ends the command before its request.
 */
#include "client/api/task.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"
#include "server/core/task/entity.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the server-task command.
struct serverTaskCommand {
  std::string name;
  std::string method;
  std::string id;
  std::string data;
};

ExitStatus ServerTask(const Call& call, api::Client& c, serverTaskCommand& s) {
  const base::Context& ctx = call.ctx;
  // Must come before the dispatch, because need_data tests s.data and the create route sends it. A
  // failure here ends the command whichever operation was chosen.
  if (!ResolveData(ctx, s.data)) return ExitStatus::kUsageError;
  // These checks hold s by reference and run only when DispatchSubPath has matched their route, so
  // -id is not demanded when a task is created.
  auto need_id = Requires("required: -id", [&s] { return !s.id.empty(); });
  auto need_data = Requires("required: -data", [&s] { return !s.data.empty(); });
  // An empty name selects the operations on the task itself. Name and method are matched together:
  // post without a name creates from -data, while post with the name cancel needs -id instead.
  // With cancel and the default get, no route fits and the result is an invalid method.
  return DispatchSubPath(
      call, s.name, s.method,
      {
          {"", "get", need_id,
           [&] { return FinishPrinting(call, api::GetServerTask(ctx, c, s.id), "failed to get the task"); }},
          {"", "post", need_data,
           [&] { return Finish(api::CreateServerTask(ctx, c, s.data), "failed to create the task"); }},
          {"", "delete", need_id,
           [&] { return Finish(api::DeleteServerTask(ctx, c, s.id), "failed to delete the task"); }},
          {"cancel", "post", need_id,
           [&] { return Finish(api::CancelServerTask(ctx, c, s.id), "failed to cancel the task"); }},
      });
}

}  // namespace

base::program::Command ServerTaskCommand(const Env& env) {
  auto s = std::make_shared<serverTaskCommand>();
  return {
      .name = "server-task",
      .synopsis = "handle server tasks",
      .usage =
          "server-task -id <task ID>:\n"
          "  Get the task.\n"
          "server-task -method post -data '{\"lane\": \"chores\", \"resource\": {\"target\": \"sample\", \"kind\": "
          "\"testEvaluate\", \"payload\": {\"waitSeconds\": 300}}}':\n"
          "  Create the task. Creating the same queued task is skipped.\n"
          "server-task -method delete -id <task ID>:\n"
          "  Delete the queued task.\n"
          "server-task -name cancel -method post -id <task ID>:\n"
          "  Cancel the queued or running task.\n",
      .set_flags =
          [s](base::flag::FlagSet& f) {
            f.StringVar(&s->name, "name", "", "sub path name (cancel)");
            f.StringVar(&s->method, "method", "get", "http method");
            f.StringVar(&s->id, "id", "", "task ID");
            f.StringVar(&s->data, "data", "", "request body");
            f.SetChoices("name", {"cancel"});
            f.SetChoices("method", {"get", "post", "delete"});
          },
      .run = [s, &env](const Call& call) { return ServerTask(call, *env.client, *s); },
  };
}

}  // namespace client::cmd::cli
