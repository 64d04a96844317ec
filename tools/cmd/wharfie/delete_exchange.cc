/*
 * Defines delete-exchange, which sends the one name it takes to the management client and logs the
 * outcome.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct deleteExchangeCommand {
  std::string name;
};

}  // namespace

base::program::Command DeleteExchangeCommand(const Env& env) {
  // Lives as long as the callbacks do; the flag parser writes the name here, and required and run
  // read it afterwards.
  auto c = std::make_shared<deleteExchangeCommand>();
  return {
      .name = "delete-exchange",
      .synopsis = "delete an exchange",
      .usage = "delete-exchange -name morva:\n  Delete an exchange.\n",
      .set_flags = [c](base::flag::FlagSet& f) { f.StringVar(&c->name, "name", "", "exchange name"); },
      .required = [c] { return base::program::MissingIf(c->name.empty(), "required name"); },
      .run =
          [c, &env](const base::program::Call&) {
            return Outcome(env.client->DeleteExchange(c->name), "deleted the given exchange with bound queues",
                           "failed to run delete-exchange", {{"name", c->name}});
          },
  };
}

}  // namespace tools::cmd::wharfie
