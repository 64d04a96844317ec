#include <variant>

#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"

namespace client::cmd::cli {

namespace {

class SystemSettingCommand : public Command {
 public:
  using Command::Command;
  std::string Name() const override { return "system-setting"; }
  std::string Synopsis() const override { return "handle system-setting api"; }
  std::string Usage() const override {
    std::string sections;
    for (const std::string& s : server::core::setting::system::SectionNames()) {
      sections += sections.empty() ? s : ", " + s;
    }
    return "system-setting -method get -section auth:\n"
           "  Get the system setting of the section, checked as the server would check it. Sections: " +
           sections + ".\n";
  }
  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&method, "method", "get", "http method");
    f.StringVar(&section, "section", "", "section");
    f.SetChoices("method", {"get"});
    f.SetChoices("section", server::core::setting::system::SectionNames());
  }
  ExitStatus Execute(const base::Context& ctx, base::flag::FlagSet& f) override {
    if (section.empty()) return MissingFlags(f, "required section name");
    if (method != "get") return ExitStatus::kSuccess;
    auto setting = client().GetSystemSetting(ctx, section);
    if (!setting) {
      base::log::Error("failed to get the system setting", {{"err", setting.error()}});
      return ExitStatus::kFailure;
    }
    std::visit([](const auto& record) { prettyPrint(record); }, *setting);
    return ExitStatus::kSuccess;
  }

  std::string method;
  std::string section;
};

}  // namespace

std::shared_ptr<Command> NewSystemSettingCommand(const Env& env) { return std::make_shared<SystemSettingCommand>(env); }

}  // namespace client::cmd::cli
