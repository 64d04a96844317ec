/*
 * Defines create-queue, which passes a queue name, an exchange and a routing key from the flags to
 * the management client in one call.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct createQueueCommand {
  std::string name;
  std::string routeKey;
  std::string exchange;
};

}  // namespace

base::program::Command CreateQueueCommand(const Env& env) {
  // The callbacks share ownership, so the addresses given to the flags stay valid until the
  // command is gone.
  auto c = std::make_shared<createQueueCommand>();
  return {
      .name = "create-queue",
      .synopsis = "create a queue",
      .usage = "create-queue -name local-001 -exchange morva\n  Create a queue binding the exchange.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            f.StringVar(&c->name, "name", "", "queue name");
            f.StringVar(&c->exchange, "exchange", "", "exchange name");
            // Optional, unlike the other two: required does not look at it, and an empty key goes
            // to CreateQueue as it is.
            f.StringVar(&c->routeKey, "routeKey", "", "routing key");
          },
      .required =
          [c] {
            return base::program::MissingIf(c->name.empty() || c->exchange.empty(), "required name and exchange");
          },
      .run =
          [c, &env](const base::program::Call&) {
            return Outcome(env.client->CreateQueue(c->name, c->exchange, c->routeKey), "created the given queue",
                           "failed to run create-queue",
                           {{"name", c->name}, {"exchange", c->exchange}, {"routekey", c->routeKey}});
          },
  };
}

}  // namespace tools::cmd::wharfie
