/*
 * Assembles the command table and the manual into the program value that the frame runs. The
 * commands receive env by reference and are built before it is filled, so building them must not
 * read the client or the settings. The manual depends on no env and can be had on its own.
 */
#include "tools/cmd/wharfie/program.h"

#include "tools/cmd/wharfie/commands.h"
#include "tools/config/message_queue.h"
#include "tools/log/logger.h"

namespace tools::cmd::wharfie {

// A new command has to be added to this list to be part of the program.
base::program::Commands ProgramCommands(const Env& env) {
  // In registration order.
  return {
      CreateExchangeCommand(env), CreateQueueCommand(env), DeleteExchangeCommand(env), DeleteQueueCommand(env),
      ExportCommand(env),         GetExchangeCommand(env), GetQueueCommand(env),       ImportCommand(env),
      PublishCommand(env),        SubscribeCommand(env),
  };
}

base::program::Program MakeProgram(const Env& env) {
  // The manual is passed by address, which stays valid because it refers to a function-local
  // static. The prepare step is left unset here.
  return {.commands = ProgramCommands(env), .manual = &ProgramManual(), .set_log_level = tools::log::SetLogLevel};
}

const base::clidoc::Manual& ProgramManual() {
  // Built on the first call and shared by later ones, so callers may keep the reference for the
  // life of the process.
  static const base::clidoc::Manual kManual{
      .summary = "administer the RabbitMQ broker of the morva server",
      .description =
          "wharfie creates, shows and deletes the exchange and the queues the server uses, exports the queue list "
          "of the broker's virtual host / to standard output and imports such a file, and publishes or receives "
          "test job messages. The settings are read before any command runs, help included.",
      .environment = base::clidoc::WithProgressVariables(
          base::clidoc::WithHTTPClientVariables(base::env::ManualEnvironment(config::MessageQueueSettings()))),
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
  return kManual;
}

}  // namespace tools::cmd::wharfie
