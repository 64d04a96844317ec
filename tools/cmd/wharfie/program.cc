#include "tools/cmd/wharfie/program.h"

namespace tools::cmd::wharfie {

void RegisterCommands(base::subcommands::Commander& commander, const std::shared_ptr<const Env>& env) {
  for (auto& cmd : Commands(env)) commander.Register(cmd);
}

const base::clidoc::Manual& ProgramManual() {
  static const base::clidoc::Manual manual{
      .summary = "administer the RabbitMQ broker of the morva server",
      .description =
          "wharfie creates, shows and deletes the exchange and the queues the server uses, exports the queue list "
          "of the broker's virtual host / to standard output and imports such a file, and publishes or receives "
          "test job messages. The settings are read before any command runs; help, the built-in commands and a "
          "command's -h need "
          "none.",
      .environment = base::clidoc::WithProgressVariables(base::clidoc::WithHTTPClientVariables({
          {"RABBITMQ_HOST", "rabbitmq:5672", "the broker's AMQP host:port"},
          {"RABBITMQ_USER", "", "the broker user (AMQP and management API); required"},
          {"RABBITMQ_PASSWORD", "", "the user's password; required"},
          {"WHARFIE_PORT", "15672", "the management API port on the same host"},
          {"AMQP_EXCHANGE", "morva", "the exchange name; carried and logged only"},
          {"MAX_PRODUCER_SESSIONS", "512", "the maximum of producer sessions; carried and logged only"},
          {"AMQP_PUBLISH_TIMEOUT", "60s", "the time limit of a publication; carried and logged only"},
      })),
      .exit_status = base::clidoc::StandardExitStatus(),
      .files =
          {
              {"export.json",
               "the definitions file, a JSON array of queue records: wharfie export writes it to standard output "
               "(redirect it to a file), wharfie import -path reads it"},
          },
      .examples =
          {
              {"Publish a test job message to a queue of the morva exchange (the password read without echo)",
               "export RABBITMQ_HOST=rabbitmq.example.com:5672 RABBITMQ_USER=admin\n"
               "read -rs RABBITMQ_PASSWORD; export RABBITMQ_PASSWORD\n"
               "wharfie publish -exchange morva -queue morva-jobs -type UserAdded -jobid test-1"},
              {"Export the queues of the broker to a file, and create them again on another broker",
               "wharfie export > export.json\n"
               "RABBITMQ_HOST=rabbitmq2.example.com:5672 wharfie import -path export.json"},
          },
  };
  return manual;
}

}  // namespace tools::cmd::wharfie
