/*
 * Defines delete-queue, which hands a queue name and its exchange to the management client and
 * logs the outcome.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct deleteQueueCommand {
  std::string name;
  std::string exchange;
};

}  // namespace

base::program::Command DeleteQueueCommand(const Env& env) {
  // Holds the parsed flags for required and run. Both fields must be filled: -name local-001 alone
  // ends in "required name and exchange", since DeleteQueue takes the exchange too.
  auto c = std::make_shared<deleteQueueCommand>();
  return {
      .name = "delete-queue",
      .synopsis = "delete a queue",
      .usage = "delete-queue -name local-001 -exchange morva:\n  Delete a queue with the binding.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            f.StringVar(&c->name, "name", "", "queue name");
            f.StringVar(&c->exchange, "exchange", "", "exchange name");
          },
      .required =
          [c] {
            return base::program::MissingIf(c->name.empty() || c->exchange.empty(), "required name and exchange");
          },
      .run =
          [c, &env](const base::program::Call&) {
            return Outcome(env.client->DeleteQueue(c->name, c->exchange), "deleted the given queue with the binding",
                           "failed to run delete-queue", {{"name", c->name}, {"exchange", c->exchange}});
          },
  };
}

}  // namespace tools::cmd::wharfie
