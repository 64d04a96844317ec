/*
 * Builds the command that looks up one exchange by name and prints its record to the command's
 * output. The flag, required and run callbacks share one options object through a shared_ptr,
 * which keeps it alive after the builder returns.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct getExchangeCommand {
  std::string name;
};

}  // namespace

base::program::Command GetExchangeCommand(const Env& env) {
  auto c = std::make_shared<getExchangeCommand>();
  return {
      .name = "get-exchange",
      .synopsis = "get an exchange information",
      .usage = "get-exchange -name morva:\n  Show an exchange information.\n",
      .set_flags = [c](base::flag::FlagSet& f) { f.StringVar(&c->name, "name", "", "exchange name"); },
      .required = [c] { return base::program::MissingIf(c->name.empty(), "required name"); },
      .run =
          [c, &env](const base::program::Call& call) {
            // env is held by reference and its client read only now, so the command can be built
            // before the client exists.
            auto info = env.client->GetExchange(c->name);
            if (!info)
              return base::program::Fail("failed to run get-exchange", {{"name", c->name}, {"err", info.error()}});
            base::log::Info("got the given exchange", {{"name", info->exchange.name}});
            call.out << Indented(*info) << std::flush;
            return base::program::ExitStatus::kSuccess;
          },
  };
}

}  // namespace tools::cmd::wharfie
