#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class createExchangeCommand : public Command {
 public:
  explicit createExchangeCommand(const Env& env)
      : Command(env, "create-exchange", "create an exchange",
                "create-exchange -name morva -type direct:\n  Create an exchange.\n") {}

  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&name, "name", "", "exchange name");
    f.StringVar(&typ, "type", "", "exchange type");
    f.SetChoices("type", ExchangeTypes());
  }

 protected:
  std::optional<std::string> Missing() const override {
    if (name.empty() || typ.empty()) return "required name and type";
    return std::nullopt;
  }
  base::subcommands::ExitStatus run(const base::Context&) override {
    return Outcome(client().CreateExchange(name, typ), "created the given exchange", "failed to run create-exchange",
                   {{"name", name}, {"type", typ}});
  }

 private:
  std::string name;
  std::string typ;
};

}  // namespace

CommandPtr NewCreateExchangeCommand(const Env& env) { return std::make_shared<createExchangeCommand>(env); }

}  // namespace tools::cmd::wharfie
