// The list commands of schedules, server tasks and histories: a list request
// built from -data with the command's default sort, one call, the list
// printed.
#include <functional>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "client/cmd/cli/request_body.h"

namespace client::cmd::cli {

namespace {

using server::core::sort::Direction;

template <class T>
struct ListDefinition {
  std::string name;
  std::string synopsis;
  std::string usage;
  bool data_required;
  std::string default_key;
  Direction default_direction;
  // The Error message of a failed call; empty: the failure shows only in
  // the exit status.
  std::string failure;
  std::function<base::Result<std::vector<T>>(api::Client&, const base::Context&, const api::ListRequest&)> fetch;
};

template <class T>
class ListCommand : public Command {
 public:
  ListCommand(const Env& env, ListDefinition<T> def) : Command(env), def_(std::move(def)) {}
  std::string Name() const override { return def_.name; }
  std::string Synopsis() const override { return def_.synopsis; }
  std::string Usage() const override { return def_.usage; }
  void SetFlags(base::flag::FlagSet& f) override { f.StringVar(&data, "data", "", "request body"); }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    if (def_.data_required && data.empty()) return MissingFlags(f, "required data");
    auto body = api::makeListRequestBody(data, def_.default_key, def_.default_direction);
    if (!body) {
      base::log::Error("invalid data", {{"err", body.error()}});
      return ExitStatus::kUsageError;
    }
    auto list = def_.fetch(client(), ctx, *body);
    if (!list) {
      if (!def_.failure.empty()) base::log::Error(def_.failure, {{"err", list.error()}});
      return ExitStatus::kFailure;
    }
    prettyPrint(*list);
    return ExitStatus::kSuccess;
  }

  std::string data;

 private:
  const ListDefinition<T> def_;
};

}  // namespace

std::shared_ptr<Command> NewHistoriesCommand(const Env& env) {
  return std::make_shared<ListCommand<server::core::history::Entity>>(
      env, ListDefinition<server::core::history::Entity>{
               "histories", "handle histories api",
               "histories -data '{}':\n"
               "  List histories with the default sort order (registeredAt, desc).\n"
               "histories -data '{\"skip\": 0, \"limit\": 10, \"query\": {\"type\": \"LDAPOperation\", \"result\": "
               "\"Failed\"}, \"sort\": {\"key\": \"registeredAt\", \"direction\": \"asc\"}}':\n"
               "  List the failed LDAP operations in the order they were registered.\n",
               true, "registeredAt", server::core::sort::kDescending, "",
               [](api::Client& c, const base::Context& ctx, const api::ListRequest& b) {
                 return c.GetHistories(ctx, b.Skip.value, b.Limit.value, b.Query, b.Sort);
               }});
}

std::shared_ptr<Command> NewSchedulesCommand(const Env& env) {
  return std::make_shared<ListCommand<server::api::handler::ScheduleResponse>>(
      env, ListDefinition<server::api::handler::ScheduleResponse>{
               "schedules", "handle schedules api",
               "schedules [-data '{\"query\": {\"type\": \"recurring\"}, \"sort\": {\"key\": \"scheduleID\", "
               "\"direction\": \"asc\"}}']:\n"
               "  List schedules (by default sorted by scheduleID, asc).\n",
               false, "scheduleID", server::core::sort::kAscending, "failed to get schedules",
               [](api::Client& c, const base::Context& ctx, const api::ListRequest& b) {
                 return c.GetSchedules(ctx, b.Skip.value, b.Limit.value, b.Query, b.Sort);
               }});
}

std::shared_ptr<Command> NewServerTasksCommand(const Env& env) {
  return std::make_shared<ListCommand<server::core::task::Entity>>(
      env, ListDefinition<server::core::task::Entity>{
               "server-tasks", "handle server tasks api",
               "server-tasks [-data '{\"query\": {\"status\": \"Queued\"}, \"sort\": {\"key\": \"registeredAt\", "
               "\"direction\": \"desc\"}}']:\n"
               "  List server tasks (by default sorted by registeredAt, desc).\n",
               false, "registeredAt", server::core::sort::kDescending, "failed to get tasks",
               [](api::Client& c, const base::Context& ctx, const api::ListRequest& b) {
                 return c.GetServerTasks(ctx, b.Skip.value, b.Limit.value, b.Query, b.Sort);
               }});
}

}  // namespace client::cmd::cli
