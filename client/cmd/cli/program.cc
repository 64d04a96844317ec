// morva-cli as the program frame runs it, and its manual page material,
// next to the command registry.
#include "base/core/chrono.h"

#include "client/cmd/cli/commands.h"
#include "client/config/settings.h"

namespace client::cmd::cli {

base::program::Program MakeProgram(const Env& env) {
  return {
      .jsonl_flag = true,
      .commands = ProgramCommands(env),
      .manual = &ProgramManual(),
      // A signal ends the command through its context, and the command's
      // failure report is bounded; whatever is still blocked (an input that
      // never comes) ends with the signal's default action after this grace.
      .signal_grace = std::chrono::seconds(10),
  };
}

// A function-local static, built once on the first call, so the address that MakeProgram stores
// stays good until the process exits. The environment section is put together from the inside out:
// the client's own settings, then the HTTP client variables, then the progress variables. Other
// parts are plain text that repeats rules kept in code, and nothing ties them together: the 64
// MiB, for instance, is kMaxRequestBody, 64 << 20 or 67108864 bytes, and has to be edited here
// when that constant changes.
const base::clidoc::Manual& ProgramManual() {
  static const base::clidoc::Manual kManual{
      .summary = "the REST client of the morva identity-management server",
      .description =
          "morva-cli runs one command against the server's REST API and ends with its exit status. Results are "
          "printed on standard output as indented JSON; log records go to standard error, and every error logged "
          "after start-up is also reported to the server as a history record.\n\n"
          "The settings are read from the environment at every start, before any command (help included); with a "
          "login configured, the client logs in first.\n\n"
          "The -data flag of every command that takes one holds the request body as JSON text; -data @PATH reads "
          "it from the file PATH instead, and -data - (or -data @-) from standard input, so that a password in "
          "the body stays out of the process's arguments and the shell history. Only a regular file or a pipe is "
          "read, at most 64 MiB; an empty file is an empty -data.",
      .environment = base::clidoc::WithProgressVariables(
          base::clidoc::WithHTTPClientVariables(base::env::ManualEnvironment(config::Settings()))),
      .exit_status = base::clidoc::StandardExitStatus(),
      .files =
          {
              {"passwords_<csvid>.<format>",
               "the generated passwords of a CSV batch, written by csv -method get -passwords in the current "
               "directory unless -output names another file; an existing file is replaced"},
          },
      .examples =
          {
              {"Log in with an account (the password read without echo, so that it stays out of the shell "
               "history) and print the DNs of the users whose surname starts with B",
               "export API_SCHEME=https API_HOST=morva.example.com API_PORT=443\n"
               "export API_ACCOUNT_AUTH_USER=admin\n"
               "read -rs API_ACCOUNT_AUTH_PASSWORD; export API_ACCOUNT_AUTH_PASSWORD\n"
               "morva-cli users -data '{\"limit\":100,\"query\":{\"attributes.sn\":{\"regex\":{\"pattern\":\"^B\"}}}}' "
               "|\n"
               "  jq -r '.[].dn'"},
              {"Add the users of a CSV file, follow the batch row by row, then download the passwords the server "
               "generated (the server deletes them once they are downloaded)",
               "id=$(morva-cli csv -method post -type user -operation add -file users.csv | jq -r .csvID)\n"
               "morva-cli csv -method get -csvid \"$id\"\n"
               "morva-cli csv -method get -passwords -csvid \"$id\" -output passwords.csv"},
              {"Read the OpenLDAP source section of the system settings, checked as the server checks it "
               "(secrets print as ***)",
               "morva-cli system-setting -section sourceOpenLDAP | jq '{enabled, hosts, port}'"},
          },
  };
  // MakeProgram takes this address for every run, so the manual is built even when it is not
  // shown.
  return kManual;
}

}  // namespace client::cmd::cli
