#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"

namespace client::cmd::cli {

namespace {

class HistoryCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "history"; }
  std::string Synopsis() const override { return "handle history api"; }
  std::string Usage() const override {
    return "history -id <history ID>:\n"
           "  Get the history.\n"
           "history -method post -data '{\"type\": \"Internal\", \"result\": \"Failed\", \"failedType\": "
           "\"ClientFailed\", \"message\": \"failed to do something\", \"detail\": {\"key\": \"value\"}}':\n"
           "  Create the history.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&method, "method", "get", "http method");
    f.StringVar(&id, "id", "", "history id");
    f.StringVar(&data, "data", "", "request body");
    f.SetChoices("method", {"get", "post"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    if (method == "get") {
      if (id.empty()) return MissingFlags(f, "required id");
      auto h = client().GetHistory(ctx, id);
      if (!h) return ExitStatus::kFailure;
      prettyPrint(*h);
      return ExitStatus::kSuccess;
    }
    if (method == "post") {
      if (data.empty()) return MissingFlags(f, "required data");
      server::api::handler::HistoryCreateRequest req;
      if (!DecodeData(data, req)) return ExitStatus::kUsageError;
      return Finish(client().CreateHistory(ctx, req.type, req.result, req.failedType, req.message, req.detail),
                    "failed to create history");
    }
    return ExitStatus::kSuccess;
  }

  std::string method;
  std::string id;
  std::string data;
};

}  // namespace

std::shared_ptr<Command> NewHistoryCommand(const Env& env) { return std::make_shared<HistoryCommand>(env); }

}  // namespace client::cmd::cli
