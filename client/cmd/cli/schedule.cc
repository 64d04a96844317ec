#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"
#include "client/cmd/flags.h"

namespace client::cmd::cli {

namespace {

class ScheduleCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "schedule"; }
  std::string Synopsis() const override { return "handle schedules"; }
  std::string Usage() const override {
    return "schedule -id <schedule ID>:\n"
           "  Get the schedule.\n"
           "schedule -method post -data '{\"scheduleID\": \"disable-job\", \"type\": \"recurring\", \"interval\": "
           "\"24h\", \"taskName\": \"lifeCycleCheckDisableJob\"}':\n"
           "  Create the schedule.\n"
           "schedule -method put -id disable-job -data '{\"scheduleID\": \"disable-job\", \"type\": \"recurring\", "
           "\"interval\": \"12h\", \"taskName\": \"lifeCycleCheckDisableJob\"}':\n"
           "  Update the schedule.\n"
           "schedule -method delete -id <schedule ID>:\n"
           "  Delete the schedule.\n"
           "schedule -name refresh -method post:\n"
           "  Restart the scheduler and re-register all schedules.\n"
           "schedule -name csv -method post -id csv-batch -scheduletype onetime -starttime 2026-01-01T00:00:00Z "
           "-type user -operation add -file /path/to/file.csv:\n"
           "  Create a CSV batch schedule with uploading the CSV file.\n"
           "schedule -name csv -method put -id csv-batch -data '{\"type\": \"recurring\", \"interval\": \"24h\"}':\n"
           "  Update the CSV batch schedule.\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    entry = {};
    operation = {};
    filePath = {};
    f.StringVar(&name, "name", "", "sub path name (csv, refresh)");
    f.StringVar(&method, "method", "get", "http method");
    f.StringVar(&id, "id", "", "schedule ID");
    f.StringVar(&data, "data", "", "request body");
    f.StringVar(&scheduleType, "scheduletype", "", "schedule type (recurring, onetime)");
    f.StringVar(&interval, "interval", "", "interval for recurring schedule (e.g. 24h)");
    f.StringVar(&startTime, "starttime", "", "start time for onetime schedule (RFC3339)");
    f.StringVar(&description, "description", "", "description");
    f.Var(&entry, "type", "entry type (user, group)");
    f.Var(&operation, "operation", "operation type");
    f.Var(&filePath, "file", "path to CSV file");
    f.SetChoices("name", {"csv", "refresh"});
    f.SetChoices("method", {"get", "post", "put", "delete"});
    f.SetChoices("scheduletype", {"recurring", "onetime"});
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (!ResolveData(ctx, data)) return ExitStatus::kUsageError;
    api::Client& c = client();
    auto need_id = Requires("required: -id", [this] { return !id.empty(); });
    auto need_data = Requires("required: -data", [this] { return !data.empty(); });
    auto need_id_data = Requires("required: -id, -data", [this] { return !id.empty() && !data.empty(); });
    auto need_csv = Requires("required: -id, -scheduletype, -type, -operation, -file", [this] {
      return !id.empty() && !scheduleType.empty() && !entry.Type.value.empty() && !operation.OP.value.empty() &&
             !filePath.Abs.empty();
    });
    return DispatchSubPath(
        f, name, method,
        {
            {"", "get", need_id, [&] { return FinishPrinting(c.GetSchedule(ctx, id), "failed to get the schedule"); }},
            {"", "put", need_id_data,
             [&] { return Finish(c.UpdateSchedule(ctx, id, data), "failed to update the schedule"); }},
            {"", "post", need_data,
             [&] { return Finish(c.CreateSchedule(ctx, data), "failed to create the schedule"); }},
            {"", "delete", need_id, [&] { return Finish(c.DeleteSchedule(ctx, id), "failed to delete the schedule"); }},
            {"csv", "put", need_id_data,
             [&] { return Finish(c.UpdateScheduleCSV(ctx, id, data), "failed to update the csv batch schedule"); }},
            {"csv", "post", need_csv, [&] { return CreateCsv(ctx, c); }},
            {"refresh", "post", nullptr,
             [&] { return Finish(c.RefreshSchedules(ctx), "failed to refresh schedules"); }},
        });
  }

  std::string name;
  std::string method;
  std::string id;
  std::string data;
  std::string scheduleType;
  std::string interval;
  std::string startTime;
  std::string description;
  EntryTypeFlag entry;
  CSVOperationFlag operation;
  PathFlag filePath;

 private:
  ExitStatus CreateCsv(const base::Context& ctx, api::Client& c) {
    server::api::handler::ScheduleCSVRequest req{id,          scheduleType, interval,    startTime,
                                                 description, entry.Type,   operation.OP};
    return Finish(c.CreateScheduleCSV(ctx, req, filePath.Abs), "failed to create the csv batch schedule");
  }
};

}  // namespace

std::shared_ptr<Command> NewScheduleCommand(const Env& env) { return std::make_shared<ScheduleCommand>(env); }

}  // namespace client::cmd::cli
