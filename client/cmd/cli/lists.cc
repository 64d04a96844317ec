// The list commands of schedules, server tasks and histories: a list request
// built from -data with the command's default sort, one call, the list
// printed.
#include "base/core/function.h"

#include "client/api/history.h"
#include "client/api/list.h"
#include "client/api/schedule.h"
#include "client/api/task.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/cli/request_body.h"
#include "server/api/handler/schedule.h"
#include "server/core/history/entity.h"
#include "server/core/sort/sort.h"
#include "server/core/task/entity.h"

namespace client::cmd::cli {

namespace {

using server::core::sort::Direction;

// A list command as its source describes it; ListRecord makes the command
// record of it.
template <class T>
struct ListCommand {
  std::string name;
  std::string synopsis;
  std::string usage;
  // When false, an empty -data is passed on to makeListRequestBody, so the command can be run
  // without arguments.
  bool data_required = false;
  // The sort key for a request that names none.
  std::string default_key;
  Direction default_direction = server::core::sort::kDescending;
  // The Error message of a failed call; empty: the failure shows only in
  // the exit status.
  std::string failure{};
  // Turns the parsed request into the API call of this command. It must be set, since ListRecord
  // calls it without a check. T is the element type of the list, so ListRecord can print the
  // result without knowing the endpoint.
  std::function<base::Result<std::vector<T>>(const base::Context&, api::Client&, const api::ListRequest&)> fetch;
};

// The flag field of a list command.
struct ListFlags {
  std::string data;
};

// Makes the record shared by all the list commands. At run time the steps are: resolve -data,
// refuse an empty one if the command needs it, parse it with the default sort, fetch, print.
// Problems with the input give the usage status and a failed fetch the failure status. `env` is
// captured by reference, so it must outlive the record.
template <class T>
base::program::Command ListRecord(const Env& env, ListCommand<T> def) {
  // Shared by both lambdas: set_flags binds the flag to it, and run reads what the parse stored.
  auto flags = std::make_shared<ListFlags>();
  // `def` is moved from here, so everything below reads `shared`. Holding it by pointer keeps the
  // texts and `fetch` alive as long as the run lambda, and copies of the lambda share one
  // definition.
  auto shared = std::make_shared<const ListCommand<T>>(std::move(def));
  return {
      .name = shared->name,
      .synopsis = shared->synopsis,
      .usage = shared->usage,
      .set_flags = [flags](base::flag::FlagSet& f) { f.StringVar(&flags->data, "data", "", "request body"); },
      .run =
          [flags, def = shared, &env](const Call& call) {
            if (!ResolveData(call.ctx, flags->data)) return ExitStatus::kUsageError;
            // Comes after ResolveData so that the test sees the body itself: a source that turns
            // out to be empty counts as missing data too.
            if (def->data_required && flags->data.empty()) return MissingFlags(call, "required data");
            // Parsed before the client is used, so a malformed body costs no request.
            auto body = api::makeListRequestBody(flags->data, def->default_key, def->default_direction);
            if (!body) {
              base::log::Error("invalid data", {{"err", body.error()}});
              return ExitStatus::kUsageError;
            }
            auto list = def->fetch(call.ctx, *env.client, *body);
            if (!list) {
              // With a failure text set, such as "failed to get tasks", the error is logged under
              // it; without one, only the status tells.
              if (!def->failure.empty()) return Fail(def->failure, {{"err", list.error()}});
              return ExitStatus::kFailure;
            }
            prettyPrint(*list, call.out);
            return ExitStatus::kSuccess;
          },
  };
}

}  // namespace

// The one list command here that insists on -data: even the default listing has to be asked for
// with '{}'. It sets no failure text, so a failed call shows only in the exit status.
base::program::Command HistoriesCommand(const Env& env) {
  return ListRecord<server::core::history::Entity>(
      env, {
               .name = "histories",
               .synopsis = "handle histories api",
               .usage = "histories -data '{}':\n"
                        "  List histories with the default sort order (registeredAt, desc).\n"
                        "histories -data '{\"skip\": 0, \"limit\": 10, \"query\": {\"type\": \"LDAPOperation\", "
                        "\"result\": \"Failed\"}, \"sort\": {\"key\": \"registeredAt\", \"direction\": \"asc\"}}':\n"
                        "  List the failed LDAP operations in the order they were registered.\n",
               .data_required = true,
               .default_key = "registeredAt",
               .default_direction = server::core::sort::kDescending,
               .fetch =
                   [](const base::Context& ctx, api::Client& c, const api::ListRequest& b) {
                     // For the second usage example, Skip.value is 0 and Limit.value is 10, the
                     // query holds the type and result filters, and the sort is registeredAt, asc,
                     // in place of the default.
                     return api::GetHistories(ctx, c, b.Skip.value, b.Limit.value, b.Query, b.Sort);
                   },
           });
}

// Overrides the descending default of ListCommand, so the lowest scheduleID comes first. -data may
// be left out, because data_required stays false.
base::program::Command SchedulesCommand(const Env& env) {
  return ListRecord<server::api::handler::ScheduleResponse>(
      env, {
               .name = "schedules",
               .synopsis = "handle schedules api",
               .usage = "schedules [-data '{\"query\": {\"type\": \"recurring\"}, \"sort\": {\"key\": \"scheduleID\", "
                        "\"direction\": \"asc\"}}']:\n"
                        "  List schedules (by default sorted by scheduleID, asc).\n",
               .default_key = "scheduleID",
               .default_direction = server::core::sort::kAscending,
               .failure = "failed to get schedules",
               .fetch =
                   [](const base::Context& ctx, api::Client& c, const api::ListRequest& b) {
                     return api::GetSchedules(ctx, c, b.Skip.value, b.Limit.value, b.Query, b.Sort);
                   },
           });
}

// -data is optional here as well; without it the most recently registered tasks come first. A body
// such as the usage example narrows the list to one status.
base::program::Command ServerTasksCommand(const Env& env) {
  return ListRecord<server::core::task::Entity>(
      env, {
               .name = "server-tasks",
               .synopsis = "handle server tasks api",
               .usage = "server-tasks [-data '{\"query\": {\"status\": \"Queued\"}, \"sort\": {\"key\": "
                        "\"registeredAt\", \"direction\": \"desc\"}}']:\n"
                        "  List server tasks (by default sorted by registeredAt, desc).\n",
               .default_key = "registeredAt",
               .default_direction = server::core::sort::kDescending,
               .failure = "failed to get tasks",
               .fetch =
                   [](const base::Context& ctx, api::Client& c, const api::ListRequest& b) {
                     return api::GetServerTasks(ctx, c, b.Skip.value, b.Limit.value, b.Query, b.Sort);
                   },
           });
}

}  // namespace client::cmd::cli
