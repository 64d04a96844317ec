// morva-cli: the REST client of the morva server. One run, one command.
#include "base/core/context.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "client/api/auth_provider.h"
#include "client/api/client.h"
#include "client/api/retryable.h"
#include "client/cmd/cli/commands.h"
#include "client/config/config.h"
#include "client/log/handler.h"
#include "server/config/mode.h"

namespace {

using namespace client;

// Every run, help included: settings, provider and login, REST client and
// the reporting logger, before the dispatcher.
base::Result<void> Prepare(cmd::cli::Env& env, const base::program::TopFlags& flags) {
  base::log::Debug("set verbose mode if debug log output");

  // Development mode would relax certificate checks of the process-wide
  // HTTPS defaults; the REST client has its own connection settings, so it
  // only shows in the Debug line.
  (void)server::config::isMode("dev");

  auto cfg = config::Read();
  if (!cfg) return base::Fail(base::Wrap("failed to set", cfg.error()));

  if (flags.jsonl) {
    cfg->UseJsonFormat = true;
    log::UseJsonFormat();
  }

  auto provider = api::GetAuthProvider(*cfg);
  if (auto r = provider->VerifyAuthenticated(); !r) {
    return base::Fail(base::Wrap("failed to verify the authentication", r.error()));
  }

  env.client = api::NewClient(provider, *cfg);
  log::InitLogger(env.client.get(), "ClientFailed", cfg->UseJsonFormat);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  base::InstallSignalWatcher();
  cmd::cli::Env env;
  auto program = cmd::cli::MakeProgram(env);
  program.prepare = [&env](const base::program::TopFlags& flags) { return Prepare(env, flags); };
  // The frame puts the process logger back before it returns: the client
  // that the reporting handler used ends with env, after the run.
  return base::program::Run(argc, argv, program);
}
