/*
 * Routes one command to the schedule API by its -name and -method: plain schedules, CSV batch
 * schedules and a refresh of the scheduler. The flags land in a scheduleCommand shared by the
 * registering and the running callback. Schedule first turns -data into the real body, then hands
 * DispatchSubPath a table whose rows pair a name and method with a check of the needed flags and
 * an action. The API results pass through Finish, or FinishPrinting for the one row that shows a
 * schedule.
 */
#include "client/api/schedule.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/request_body.h"
#include "client/cmd/cli/subpath.h"
#include "client/cmd/flags.h"
#include "server/api/handler/schedule.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the schedule command.
struct scheduleCommand {
  // Empty means the schedule itself; "csv" and "refresh" select the sub paths.
  std::string name;
  std::string method;
  std::string id;
  std::string data;
  // This field and the ones below serve only the creation of a CSV batch schedule. The other rows
  // take such values from the JSON in -data.
  std::string scheduleType;
  std::string interval;
  std::string startTime;
  std::string description;
  EntryTypeFlag entry;
  CSVOperationFlag operation;
  PathFlag filePath;
};

ExitStatus CreateCsv(const base::Context& ctx, api::Client& c, const scheduleCommand& s) {
  // Filled by position. The first five values are all strings, so the compiler would not notice
  // two of them trading places; keep the order of the request's fields.
  server::api::handler::ScheduleCSVRequest req{s.id,          s.scheduleType, s.interval,    s.startTime,
                                               s.description, s.entry.Type,   s.operation.OP};
  return Finish(api::CreateScheduleCSV(ctx, c, req, s.filePath.Abs), "failed to create the csv batch schedule");
}

ExitStatus Schedule(const Call& call, api::Client& c, scheduleCommand& s) {
  const base::Context& ctx = call.ctx;
  // Has to come before the checks below, which look at the resolved body: -data @PATH with an
  // empty file counts as a missing -data. It runs for every row, so an unreadable file stops even
  // a get.
  if (!ResolveData(ctx, s.data)) return ExitStatus::kUsageError;
  auto need_id = Requires("required: -id", [&s] { return !s.id.empty(); });
  auto need_data = Requires("required: -data", [&s] { return !s.data.empty(); });
  auto need_id_data = Requires("required: -id, -data", [&s] { return !s.id.empty() && !s.data.empty(); });
  // Neither -interval nor -starttime is required here, because which one matters depends on the
  // schedule type: recurring uses the first, onetime the second.
  auto need_csv = Requires("required: -id, -scheduletype, -type, -operation, -file", [&s] {
    return !s.id.empty() && !s.scheduleType.empty() && !s.entry.Type.value.empty() && !s.operation.OP.value.empty() &&
           !s.filePath.Abs.empty();
  });
  // The rows refer to locals of this function, so they are good only during this call. For
  // example, -name csv -method put with an ID and a body meets need_id_data and leads to
  // UpdateScheduleCSV. The refresh row has nullptr for its check because it needs no flag beyond
  // its name and method.
  return DispatchSubPath(
      call, s.name, s.method,
      {
          {"", "get", need_id,
           [&] { return FinishPrinting(call, api::GetSchedule(ctx, c, s.id), "failed to get the schedule"); }},
          {"", "put", need_id_data,
           [&] { return Finish(api::UpdateSchedule(ctx, c, s.id, s.data), "failed to update the schedule"); }},
          {"", "post", need_data,
           [&] { return Finish(api::CreateSchedule(ctx, c, s.data), "failed to create the schedule"); }},
          {"", "delete", need_id,
           [&] { return Finish(api::DeleteSchedule(ctx, c, s.id), "failed to delete the schedule"); }},
          {"csv", "put", need_id_data,
           [&] {
             // Sends only the ID and the JSON; the -file flag plays no part in an update.
             return Finish(api::UpdateScheduleCSV(ctx, c, s.id, s.data), "failed to update the csv batch schedule");
           }},
          {"csv", "post", need_csv, [&] { return CreateCsv(ctx, c, s); }},
          {"refresh", "post", nullptr,
           [&] { return Finish(api::RefreshSchedules(ctx, c), "failed to refresh schedules"); }},
      });
}

}  // namespace

base::program::Command ScheduleCommand(const Env& env) {
  // Owned by both callbacks, since the parser writes into it and the run reads it after this
  // function has returned.
  auto s = std::make_shared<scheduleCommand>();
  return {
      .name = "schedule",
      .synopsis = "handle schedules",
      .usage =
          "schedule -id <schedule ID>:\n"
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
          "  Update the CSV batch schedule.\n",
      .set_flags =
          [s](base::flag::FlagSet& f) {
            // The flags registered with Var are given no default, unlike the string flags, so
            // their fields are reset by hand. Without this, values of an earlier parse would
            // survive a second registration on the same object.
            s->entry = {};
            s->operation = {};
            s->filePath = {};
            f.StringVar(&s->name, "name", "", "sub path name (csv, refresh)");
            f.StringVar(&s->method, "method", "get", "http method");
            f.StringVar(&s->id, "id", "", "schedule ID");
            f.StringVar(&s->data, "data", "", "request body");
            f.StringVar(&s->scheduleType, "scheduletype", "", "schedule type (recurring, onetime)");
            f.StringVar(&s->interval, "interval", "", "interval for recurring schedule (e.g. 24h)");
            f.StringVar(&s->startTime, "starttime", "", "start time for onetime schedule (RFC3339)");
            f.StringVar(&s->description, "description", "", "description");
            f.Var(&s->entry, "type", "entry type (user, group)");
            f.Var(&s->operation, "operation", "operation type");
            f.Var(&s->filePath, "file", "path to CSV file");
            // These lists repeat the names and methods of the table in Schedule; a row with a new
            // one has to be added here too.
            f.SetChoices("name", {"csv", "refresh"});
            f.SetChoices("method", {"get", "post", "put", "delete"});
            f.SetChoices("scheduletype", {"recurring", "onetime"});
          },
      .run = [s, &env](const Call& call) { return Schedule(call, *env.client, *s); },
  };
}

}  // namespace client::cmd::cli
