#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

class deleteExchangeCommand : public command {
 public:
  explicit deleteExchangeCommand(std::shared_ptr<const Env> env)
      : command(std::move(env), "delete-exchange", "delete an exchange",
                "delete-exchange -name morva:\n  Delete an exchange.\n") {}

  void SetFlags(base::flag::FlagSet& f) override { f.StringVar(&name, "name", "", "exchange name"); }

 protected:
  std::optional<std::string> missing() const override {
    if (name.empty()) return "required name";
    return std::nullopt;
  }
  base::subcommands::ExitStatus run(const base::Context&) override {
    return Outcome(client().DeleteExchange(name), "deleted the given exchange with bound queues",
                   "failed to run delete-exchange", {{"name", name}});
  }

 private:
  std::string name;
};

}  // namespace

CommandPtr newDeleteExchangeCommand(std::shared_ptr<const Env> env) {
  return std::make_shared<deleteExchangeCommand>(std::move(env));
}

}  // namespace tools::cmd::wharfie
