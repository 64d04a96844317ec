/*
 * Builds the system-setting command, which fetches one section of the system setting and prints
 * its record. The section names come from the server's own list, which feeds both the usage text
 * and the choices of -section, so the two stay in step. The run step passes the chosen section to
 * the API and prints whichever record type comes back.
 */
#include <variant>

#include "client/api/system_setting.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

// The flag fields of the system-setting command.
struct SystemSettingFlags {
  std::string method;
  std::string section;
};

std::string SystemSettingUsage() {
  std::string sections;
  // Puts the separator before each name except the first: names a and b become "a, b", with
  // nothing trailing.
  for (const std::string& s : server::core::setting::system::SectionNames()) {
    sections += sections.empty() ? s : ", " + s;
  }
  return "system-setting -method get -section auth:\n"
         "  Get the system setting of the section, checked as the server would check it. Sections: " +
         sections + ".\n";
}

}  // namespace

base::program::Command SystemSettingCommand(const Env& env) {
  auto s = std::make_shared<SystemSettingFlags>();
  return {
      .name = "system-setting",
      .synopsis = "handle system-setting api",
      .usage = SystemSettingUsage(),
      .set_flags =
          [s](base::flag::FlagSet& f) {
            f.StringVar(&s->method, "method", "get", "http method");
            f.StringVar(&s->section, "section", "", "section");
            f.SetChoices("method", {"get"});
            f.SetChoices("section", server::core::setting::system::SectionNames());
          },
      .required = [s] { return MissingIf(s->section.empty(), "required section name"); },
      .run =
          [s, &env](const Call& call) {
            if (s->method != "get") return ExitStatus::kSuccess;
            auto setting = api::GetSystemSetting(call.ctx, *env.client, s->section);
            if (!setting) return Fail("failed to get the system setting", {{"err", setting.error()}});
            // The result is a variant with one record type for the section fetched. The generic
            // lambda is compiled for each alternative, so prettyPrint gets the concrete type, and
            // a new alternative must be printable too.
            std::visit([&call](const auto& record) { prettyPrint(record, call.out); }, *setting);
            return ExitStatus::kSuccess;
          },
  };
}

}  // namespace client::cmd::cli
