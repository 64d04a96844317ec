/*
 * Assembles the tenvey program: its command table, its manual and the function that sets the log
 * level. MakeProgram joins these into one record, and main adds the prepare step that fills env.
 */
#include "tools/cmd/tenvey/program.h"

#include "tools/config/tenvey.h"
#include "tools/log/logger.h"

namespace tools::cmd::tenvey {

// main calls this through MakeProgram before env holds settings or a client, so env may be passed
// on here but its fields not yet read.
base::program::Commands ProgramCommands(const Env& env) {
  return {
      NewListSkusCommand(env),
  };
}

base::program::Program MakeProgram(const Env& env) {
  return {.commands = ProgramCommands(env), .manual = &ProgramManual(), .set_log_level = tools::log::SetLogLevel};
}

const base::clidoc::Manual& ProgramManual() {
  // Built on the first call and kept until the process ends, which keeps the pointer that
  // MakeProgram stores in the program valid.
  static const base::clidoc::Manual kManual{
      .summary = "list the licences of a Microsoft Entra ID tenant that feeds a morva server",
      .description =
          "tenvey listskus signs in to the tenant as an application (OAuth 2.0 client credentials) and prints the "
          "subscribed SKUs of the tenant with the service plans that apply to users. Each request ends after 15 "
          "seconds.\n\n"
          "The endpoints must be https URLs (plain http only to a loopback host), without user information, query "
          "or fragment; a trailing / is ignored.",
      .environment = base::clidoc::WithHTTPClientVariables(base::env::ManualEnvironment(config::TENVEYSettings())),
      .exit_status = base::clidoc::StandardExitStatus(),
      .files = {},
      .examples =
          {
              {"List the tenant's licences with the service plans that apply to users (the secret read without "
               "echo)",
               "export TENVEY_TENANT_ID=00000000-0000-0000-0000-000000000000\n"
               "export TENVEY_CLIENT_ID=11111111-1111-1111-1111-111111111111\n"
               "read -rs TENVEY_CLIENT_SECRET; export TENVEY_CLIENT_SECRET\n"
               "tenvey listskus"},
          },
  };
  return kManual;
}

}  // namespace tools::cmd::tenvey
