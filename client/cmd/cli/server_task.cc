#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

class ServerTaskCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "server-task"; }
  std::string Synopsis() const override { return "handle server tasks"; }
  std::string Usage() const override {
    return "server-task -id <task ID>:\n"
           "  Get the task.\n"
           "server-task -method post -data '{\"lane\": \"chores\", \"resource\": {\"target\": \"sample\", \"kind\": "
           "\"testEvaluate\", \"payload\": {\"waitSeconds\": 300}}}':\n"
           "  Create the task. Creating the same queued task is skipped.\n"
           "server-task -method delete -id <task ID>:\n"
           "  Delete the queued task.\n"
           "server-task -name cancel -method post -id <task ID>:\n"
           "  Cancel the queued or running task.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "sub path name (cancel)");
    f.StringVar(&method, "method", "get", "http method");
    f.StringVar(&id, "id", "", "task ID");
    f.StringVar(&data, "data", "", "request body");
    f.SetChoices("name", {"cancel"});
    f.SetChoices("method", {"get", "post", "delete"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    api::Client& c = client();
    auto need_id = Requires("required: -id", [this] { return !id.empty(); });
    auto need_data = Requires("required: -data", [this] { return !data.empty(); });
    return DispatchSubPath(
        f, name, method,
        {
            {"", "get", need_id, [&] { return FinishPrinting(c.GetServerTask(ctx, id), "failed to get the task"); }},
            {"", "post", need_data, [&] { return Finish(c.CreateServerTask(ctx, data), "failed to create the task"); }},
            {"", "delete", need_id, [&] { return Finish(c.DeleteServerTask(ctx, id), "failed to delete the task"); }},
            {"cancel", "post", need_id,
             [&] { return Finish(c.CancelServerTask(ctx, id), "failed to cancel the task"); }},
        });
  }

  std::string name;
  std::string method;
  std::string id;
  std::string data;
};

}  // namespace

std::shared_ptr<Command> NewServerTaskCommand(const Env& env) { return std::make_shared<ServerTaskCommand>(env); }

}  // namespace client::cmd::cli
