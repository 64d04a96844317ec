// morva-cli: the REST client of the morva server. One run, one command.
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "base/core/context.h"
#include "base/flag/flag.h"
#include "base/flag/subcommands.h"
#include "base/log/log.h"
#include "client/api/client.h"
#include "client/cmd/cli/commands.h"
#include "client/config/config.h"
#include "client/log/handler.h"
#include "revision.h"
#include "server/config/mode.h"

int main(int argc, char** argv) {
  using namespace client;
  base::InstallSignalWatcher();

  base::flag::FlagSet top(base::subcommands::ProgramName(argc > 0 ? argv[0] : ""), base::flag::kExitOnError);
  cmd::cli::TopFlags flags;
  flags.Define(top);

  base::subcommands::Commander commander(top.Name(), &top, std::cout, std::cerr);
  commander.RegisterBuiltins();
  cmd::cli::Env env;
  for (auto& c : cmd::cli::ProgramCommands(env)) commander.Register(c);

  if (auto status = base::subcommands::ParseTopLevel(commander, top, argc, argv)) std::exit(*status);

  if (flags.version) {
    std::cout << "revision: " << MORVA_REVISION << std::endl;
    return 0;
  }
  if (flags.verbose) base::log::ProcessLevel().Set(base::log::Level::kDebug);
  base::log::Debug("set verbose mode if debug log output");

  // Development mode would relax certificate checks of the process-wide
  // HTTPS defaults; the REST client has its own connection settings, so it
  // only shows in the Debug line.
  (void)server::config::isMode("dev");

  // Help requests and the built-in commands need no settings and no server.
  std::unique_ptr<api::Client> client;
  if (commander.AsksForHelp(top.Args())) {
    if (flags.jsonl) log::UseJsonFormat();
  } else {
    auto cfg = config::Read();
    if (!cfg) log::ErrorExit(base::Wrap("failed to set", cfg.error()));

    if (flags.jsonl) {
      cfg->UseJsonFormat = true;
      log::UseJsonFormat();
    }

    auto provider = api::GetAuthProvider(*cfg);
    if (auto r = provider->VerifyAuthenticated(); !r) {
      log::ErrorExit(base::Wrap("failed to verify the authentication", r.error()));
    }

    client = api::NewClient(provider, *cfg);
    log::InitLogger(client.get(), "ClientFailed", cfg->UseJsonFormat);
  }

  // A signal ends the command through its context, and the command's
  // failure report is bounded; whatever is still blocked (an input that
  // never comes) ends with the signal's default action after this grace.
  base::SetSignalGrace(std::chrono::seconds(10));
  const base::Context ctx = base::SignalContext();
  env.client = client.get();
  const auto status = commander.Execute(ctx, top.Args());
  std::cout.flush();
  std::exit(static_cast<int>(status));
}
