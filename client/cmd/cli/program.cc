// The top-level flags of morva-cli and its manual page material, next to
// the command registry.
#include "client/cmd/cli/commands.h"

namespace client::cmd::cli {

void TopFlags::Define(base::flag::FlagSet& top) {
  top.BoolVar(&verbose, "verbose", false, "set verbose mode");
  top.BoolVar(&jsonl, "jsonl", false, "output JSON Lines log");
  top.BoolVar(&version, "version", false, "output version");
}

const base::clidoc::Manual& ProgramManual() {
  static const base::clidoc::Manual manual{
      .summary = "the REST client of the morva identity-management server",
      .description =
          "morva-cli runs one command against the server's REST API and ends with its exit status. Results are "
          "printed on standard output as indented JSON; log records go to standard error, and every error logged "
          "after start-up is also reported to the server as a history record.\n\n"
          "The settings are read from the environment at every start, before any command; with a login configured, "
          "the client logs in first. Help, the built-in commands and a command's -h need neither settings nor a "
          "server.",
      .environment = base::clidoc::WithHTTPClientVariables({
          {"API_SCHEME", "http", "the URL scheme of the server"},
          {"API_HOST", "localhost", "the server's host name or address"},
          {"API_PORT", "18080", "the server's TCP port"},
          {"API_SECURE_SKIP", "false", "skip the verification of the server's TLS certificate"},
          {"API_BASIC_AUTH_USER", "", "the user name for HTTP Basic authentication"},
          {"API_BASIC_AUTH_PASSWORD", "", "the password for HTTP Basic authentication"},
          {"API_ACCOUNT_AUTH_USER", "", "the user name for login by account"},
          {"API_ACCOUNT_AUTH_PASSWORD", "", "the password for login by account"},
          {"API_LDAP_AUTH_USER", "", "the user name for login by LDAP user"},
          {"API_LDAP_AUTH_PASSWORD", "", "the password for login by LDAP user"},
          {"CLIENT_RETRY_WAIT_MIN", "1s", "the shortest wait between attempts of a request"},
          {"CLIENT_RETRY_WAIT_MAX", "30s", "the longest computed wait between attempts"},
          {"CLIENT_RETRY_MAX", "4", "the number of retries after the first attempt"},
          {"MORVA_ENV", "", "dev: development mode (changes nothing in the client's own requests)"},
      }),
      .exit_status = base::clidoc::StandardExitStatus(),
      .files =
          {
              {"passwords_<csvid>.<format>",
               "the generated passwords of a CSV batch, written by csv -method get -passwords in the current "
               "directory unless -output names another file; an existing file is replaced"},
          },
  };
  return manual;
}

}  // namespace client::cmd::cli
