/*
 * Builds the command that looks up one queue by name and prints its record, with flag parsing, the
 * name check and the run all working on one shared options object.
 */
#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

struct getQueueCommand {
  std::string name;
};

}  // namespace

base::program::Command GetQueueCommand(const Env& env) {
  // Each callback copies this pointer, so the name stored by the flag is the one that required
  // tests and run sends; env is captured by reference and must outlive the command.
  auto c = std::make_shared<getQueueCommand>();
  return {
      .name = "get-queue",
      .synopsis = "get a queue",
      .usage = "get-queue -name local-001\n  Get a queue info.\n",
      .set_flags = [c](base::flag::FlagSet& f) { f.StringVar(&c->name, "name", "", "queue name"); },
      .required = [c] { return base::program::MissingIf(c->name.empty(), "required name"); },
      .run =
          [c, &env](const base::program::Call& call) {
            auto q = env.client->GetQueue(c->name);
            if (!q) return base::program::Fail("failed to run get-queue", {{"name", c->name}, {"err", q.error()}});
            base::log::Info("got the given queue");
            // The record goes to the error stream, where scripts of this
            // command have always read it.
            call.err << Indented(*q) << std::flush;
            return base::program::ExitStatus::kSuccess;
          },
  };
}

}  // namespace tools::cmd::wharfie
