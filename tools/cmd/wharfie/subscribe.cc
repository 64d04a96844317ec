/*
 * Receives messages from one named queue through a consumer session opened from the settings in
 * env. The run blocks in the consumer's Subscribe call for as long as that takes, then closes the
 * session and returns the status.
 */
#include "tools/cmd/wharfie/commands.h"
#include "tools/queue/consumer.h"

namespace tools::cmd::wharfie {

namespace {

struct subscribeCommand {
  std::string name;
};

base::program::ExitStatus Subscribe(const base::program::Call& call, const Env& env, const subscribeCommand& c) {
  auto consumer = queue::NewSessionClient<queue::Consumer>(env.settings);
  if (!consumer) {
    return base::program::Fail("failed to create producer", {{"err", consumer.error()}, {"cfg", env.settings}});
  }
  auto status = base::program::ExitStatus::kSuccess;
  // The call's context is handed down, so the consumer works under the same context as the
  // command. A failure only sets the status, because the session must still be closed.
  if (auto r = consumer->Subscribe(call.ctx, c.name); !r) {
    status = base::program::Fail("failed to subscribe", {{"err", r.error()}, {"cfg", env.settings}});
  }
  (void)consumer->Close();
  // Reflects the subscription alone, as the result of Close is ignored.
  return status;
}

}  // namespace

base::program::Command SubscribeCommand(const Env& env) {
  auto c = std::make_shared<subscribeCommand>();
  return {
      .name = "subscribe",
      .synopsis = "subscribe messages",
      .usage = "subscribe -name myqueue:\n  Subscribe messages from the given queue.\n",
      .set_flags = [c](base::flag::FlagSet& f) { f.StringVar(&c->name, "name", "", "queue name"); },
      .required = [c] { return base::program::MissingIf(c->name.empty(), "required queue name"); },
      .run = [c, &env](const base::program::Call& call) { return Subscribe(call, env, *c); },
  };
}

}  // namespace tools::cmd::wharfie
