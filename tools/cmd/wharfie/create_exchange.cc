/*
 * Defines create-exchange: the flags fill a shared record, required checks it, and run sends it to
 * the management client and reports the outcome.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct createExchangeCommand {
  std::string name;
  std::string typ;
};

}  // namespace

base::program::Command CreateExchangeCommand(const Env& env) {
  // Shared by the three callbacks, because the flags write to its fields after this function has
  // returned.
  auto c = std::make_shared<createExchangeCommand>();
  return {
      .name = "create-exchange",
      .synopsis = "create an exchange",
      .usage = "create-exchange -name morva -type direct:\n  Create an exchange.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            f.StringVar(&c->name, "name", "", "exchange name");
            f.StringVar(&c->typ, "type", "", "exchange type");
            // The broker's exchange types are the choices; leaving -type out is caught by
            // required, since its default is empty.
            f.SetChoices("type", ExchangeTypes());
          },
      .required = [c] { return base::program::MissingIf(c->name.empty() || c->typ.empty(), "required name and type"); },
      .run =
          [c, &env](const base::program::Call&) {
            return Outcome(env.client->CreateExchange(c->name, c->typ), "created the given exchange",
                           "failed to run create-exchange", {{"name", c->name}, {"type", c->typ}});
          },
  };
}

}  // namespace tools::cmd::wharfie
