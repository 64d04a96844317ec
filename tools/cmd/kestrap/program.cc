/*
 * Assembles what the program frame needs to run and document the tool. MakeProgram joins the
 * command table from ProgramCommands with the manual from ProgramManual, the log level setter and
 * the grace period after a signal. It leaves the preparation hook for main to set.
 */
#include "tools/cmd/kestrap/program.h"

#include "base/core/chrono.h"

#include "tools/cmd/kestrap/archive.h"
#include "tools/log/logger.h"

namespace tools::cmd::kestrap {

// Builds a new table on each call, so callers share no state through it.
base::program::Commands ProgramCommands() {
  return {
      ArchiveCommand(),
  };
}

// The program holds only a pointer to the manual. That pointer stays valid because ProgramManual
// returns an object with static lifetime.
base::program::Program MakeProgram() {
  // SIGINT and SIGTERM end the run at whichever step it is in, removing
  // its working directory; a read the kernel does not let go of ends the
  // process a few seconds later.
  return {.commands = ProgramCommands(),
          .manual = &ProgramManual(),
          .set_log_level = tools::log::SetLogLevel,
          .signal_grace = std::chrono::seconds(5)};
}

// Built on the first call and then shared; C++ makes that first construction thread-safe. The
// texts are plain literals that nothing here checks against the archive command, so a change to
// its file names, permissions or cleanup has to be repeated in them. The tool's own variables go
// through WithHTTPClientVariables first, and that result through WithProgressVariables.
const base::clidoc::Manual& ProgramManual() {
  static const base::clidoc::Manual kManual{
      .summary = "pack the log files of the morva server's containers into one archive",
      .description =
          "kestrap archive reads the Compose file given by -path (resolving its ${...} references from the .env "
          "file beside it alone; services with profiles are left out), asks the Docker Engine for the log file of "
          "each container of the stack, and packs the copied files into one gzip-compressed tar archive in the "
          "current directory.",
      .environment = base::clidoc::WithProgressVariables(base::clidoc::WithHTTPClientVariables({
          {"DOCKER_HOST", "unix:///var/run/docker.sock", "the Docker Engine's address"},
          {"DOCKER_CONTEXT", "", "the Docker context to use when DOCKER_HOST is unset"},
          {"DOCKER_CONFIG", "~/.docker", "the directory of the Docker client's config.json and context store"},
          {"DOCKER_TLS_VERIFY", "", "when set, TLS with verification of the Engine's certificate"},
          {"DOCKER_TLS", "", "when set, TLS to the Engine"},
          {"DOCKER_CERT_PATH", "", "the directory of ca.pem, cert.pem and key.pem for TLS"},
          {"DOCKER_API_VERSION", "", "a fixed Engine API version (otherwise negotiated)"},
      })),
      .exit_status = base::clidoc::StandardExitStatus(),
      .files =
          {
              {"kes-trap-<YYYYMMDDhhmmss>/",
               "the working directory of one run, in the current directory, readable by its owner only; removed "
               "at the end of the run, whether the archive was made or not"},
              {"kes-trap-<YYYYMMDDhhmmss>.tar.gz",
               "the archive written, in the current directory, readable by its owner only; written under a "
               "temporary name beside it and renamed when complete (replaced by a second run within the same "
               "second)"},
          },
      .examples =
          {
              {"Make a support archive of the logs of the stack started from /opt/morva, then list what it holds",
               "cd /var/tmp\n"
               "sudo kestrap archive -path /opt/morva/docker-compose.yml\n"
               "tar tvzf kes-trap-*.tar.gz"},
          },
  };
  return kManual;
}

}  // namespace tools::cmd::kestrap
