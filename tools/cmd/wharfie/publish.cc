/*
 * Sends one test job message to an exchange and queue named on the command line. The flags fill a
 * shared options object, the required check insists on exchange and queue, and the run opens a
 * producer session from the settings in env, publishes once and closes it. The exit status
 * reflects the publishing alone.
 */
#include "tools/cmd/wharfie/commands.h"
#include "tools/queue/producer.h"

namespace tools::cmd::wharfie {

namespace {

struct publishCommand {
  std::string exchange;
  std::string queue;
  std::string otype;
  std::string jobid;
  std::string password;
};

// A failure to create the producer returns at once, as there is no session to close. After that
// both outcomes meet at the single Close below.
base::program::ExitStatus Publish(const base::program::Call& call, const Env& env, const publishCommand& c) {
  using base::program::Fail;
  auto producer = queue::NewSessionClient<queue::Producer>(env.settings);
  if (!producer) return Fail("failed to create producer", {{"err", producer.error()}, {"cfg", env.settings}});
  // The password is logged only in its masked form.
  const server::config::Secret masked(c.password);
  // The plain password goes into the message call, while both log records below use the masked
  // copy.
  auto r = producer->Publish(call.ctx, c.exchange, c.queue, c.otype, c.jobid, c.password);
  // Kept in a variable instead of returned from the branches, so that the session is closed after
  // a failure as well as after a success.
  base::program::ExitStatus status;
  if (r) {
    base::log::Info("sent a message",
                    {{"exchange", c.exchange}, {"queue", c.queue}, {"jobid", c.jobid}, {"password", masked}});
    status = base::program::ExitStatus::kSuccess;
  } else {
    status = Fail("failed to publish", {{"err", r.error()},
                                        {"exchange", c.exchange},
                                        {"queue", c.queue},
                                        {"type", c.otype},
                                        {"jobid", c.jobid},
                                        {"password", masked}});
  }
  (void)producer->Close();
  // The result of Close is dropped: a message that was sent still counts as a success if closing
  // fails.
  return status;
}

}  // namespace

base::program::Command PublishCommand(const Env& env) {
  auto c = std::make_shared<publishCommand>();
  return {
      .name = "publish",
      .synopsis = "publish a message",
      .usage = "publish -exchange test-morva -queue myqueue -jobid xxx:\n  Publish a message.\n",
      .set_flags =
          [c](base::flag::FlagSet& f) {
            f.StringVar(&c->exchange, "exchange", "", "exchange name");
            f.StringVar(&c->queue, "queue", "", "queue name");
            // The type has a usable default. Job id and password default to empty and are not
            // checked, so they are passed on empty when not given.
            f.StringVar(&c->otype, "type", "UserAdded", "operation type");
            f.StringVar(&c->jobid, "jobid", "", "job id");
            f.StringVar(&c->password, "password", "", "password");
          },
      .required =
          [c] {
            // One message covers both flags, so it is the same whether one or both are missing.
            return base::program::MissingIf(c->exchange.empty() || c->queue.empty(), "required exchange and queue");
          },
      .run = [c, &env](const base::program::Call& call) { return Publish(call, env, *c); },
  };
}

}  // namespace tools::cmd::wharfie
