#include "tools/cmd/wharfie/commands.h"
#include "tools/queue/producer.h"

namespace tools::cmd::wharfie {

namespace {

class publishCommand : public Command {
 public:
  explicit publishCommand(const Env& env)
      : Command(env, "publish", "publish a message",
                "publish -exchange test-morva -queue myqueue -jobid xxx:\n  Publish a message.\n") {}

  void SetFlags(base::flag::FlagSet& f) override {
    f.StringVar(&exchange, "exchange", "", "exchange name");
    f.StringVar(&queue, "queue", "", "queue name");
    f.StringVar(&otype, "type", "UserAdded", "operation type");
    f.StringVar(&jobid, "jobid", "", "job id");
    f.StringVar(&password, "password", "", "password");
  }

 protected:
  std::optional<std::string> Missing() const override {
    if (exchange.empty() || queue.empty()) return "required exchange and queue";
    return std::nullopt;
  }

  base::subcommands::ExitStatus run(const base::Context& ctx) override {
    auto producer = queue::NewSessionClient<queue::Producer>(Settings());
    if (!producer) return Failure("failed to create producer", {{"err", producer.error()}, {"cfg", Settings()}});
    // The password is logged only in its masked form.
    const server::config::Secret masked(password);
    auto r = producer->Publish(ctx, exchange, queue, otype, jobid, password);
    base::subcommands::ExitStatus status;
    if (r) {
      base::log::Info("sent a message",
                      {{"exchange", exchange}, {"queue", queue}, {"jobid", jobid}, {"password", masked}});
      status = base::subcommands::ExitStatus::kSuccess;
    } else {
      status = Failure("failed to publish", {{"err", r.error()},
                                             {"exchange", exchange},
                                             {"queue", queue},
                                             {"type", otype},
                                             {"jobid", jobid},
                                             {"password", masked}});
    }
    (void)producer->Close();
    return status;
  }

 private:
  std::string exchange;
  std::string queue;
  std::string otype;
  std::string jobid;
  std::string password;
};

}  // namespace

CommandPtr NewPublishCommand(const Env& env) { return std::make_shared<publishCommand>(env); }

}  // namespace tools::cmd::wharfie
