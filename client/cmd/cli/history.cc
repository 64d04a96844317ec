/*
 * Reads one history record by its ID, or creates one from a JSON body. HistoryCommand makes a
 * single historyCommand that both of its lambdas hold: set_flags binds the flags to its fields,
 * and run passes it to History, so the flags have to be registered and parsed first. History
 * resolves -data, then branches on the method; one that is neither get nor post ends with success
 * and sends nothing.
 */
#include "client/api/history.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"
#include "server/api/handler/history.h"
#include "server/core/history/entity.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the history command.
struct historyCommand {
  std::string method;
  std::string id;
  std::string data;
};

// `h` is not const because ResolveData works on h.data in place, leaving there the body that -data
// names.
ExitStatus History(const Call& call, api::Client& client, historyCommand& h) {
  // Runs before the method is looked at, so an unreadable -data stops a get as well, although get
  // uses only the ID.
  if (!ResolveData(call.ctx, h.data)) return ExitStatus::kUsageError;
  if (h.method == "get") {
    if (h.id.empty()) return MissingFlags(call, "required id");
    auto got = api::GetHistory(call.ctx, client, h.id);
    if (!got) return ExitStatus::kFailure;
    prettyPrint(*got, call.out);
    return ExitStatus::kSuccess;
  }
  if (h.method == "post") {
    // Checked per method, as a get needs no body; DataRecord would refuse an empty -data for both.
    if (h.data.empty()) return MissingFlags(call, "required data");
    server::api::handler::HistoryCreateRequest req;
    if (!DecodeData(h.data, req)) return ExitStatus::kUsageError;
    return Finish(api::CreateHistory(call.ctx, client, req.type, req.result, req.failedType, req.message, req.detail),
                  "failed to create history");
  }
  return ExitStatus::kSuccess;
}

}  // namespace

base::program::Command HistoryCommand(const Env& env) {
  auto h = std::make_shared<historyCommand>();
  return {
      .name = "history",
      .synopsis = "handle history api",
      .usage =
          "history -id <history ID>:\n"
          "  Get the history.\n"
          "history -method post -data '{\"type\": \"Internal\", \"result\": \"Failed\", \"failedType\": "
          "\"ClientFailed\", \"message\": \"failed to do something\", \"detail\": {\"key\": \"value\"}}':\n"
          "  Create the history.\n",
      .set_flags =
          [h](base::flag::FlagSet& f) {
            f.StringVar(&h->method, "method", "get", "http method");
            f.StringVar(&h->id, "id", "", "history id");
            f.StringVar(&h->data, "data", "", "request body");
            f.SetChoices("method", {"get", "post"});
          },
      .run = [h, &env](const Call& call) { return History(call, *env.client, *h); },
  };
}

}  // namespace client::cmd::cli
