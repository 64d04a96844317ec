// Runs morva-cli's commands in-process for tests: the frame's dispatch of
// one command with its output, error and log lines captured, and a REST
// client of a test server whose answers the test sets.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/http/testing.h"
#include "base/log/log.h"
#include "base/program/program.h"
#include "client/api/auth_provider.h"
#include "client/cmd/cli/command.h"

namespace client::cmd::cli::testing {

struct Ran {
  int status;
  std::string out, err, log;
};

class Harness {
 public:
  // Routes are set on `server` before Start.
  base::http::testing::TestServer server;

  // Starts the server and makes the client the commands reach.
  void Start() {
    server.Start();
    config::Client c;
    c.Scheme = "http";
    c.Host = "127.0.0.1";
    c.Port = server.Port();
    c.RetryMax = 0;
    env_.client = api::NewClient(std::make_shared<api::NullAuthProvider>(), c);
  }

  // Runs `args` (the command word first) through a dispatcher that holds
  // the one command `make` builds, as the frame does after its start-up.
  Ran Run(base::program::Command (*make)(const Env&), std::vector<std::string> args) {
    std::ostringstream out, err;
    std::string log;
    const base::log::ScopedDefault keep;
    base::log::SetDefault(base::log::NewTextHandler(
        {.add_source = false, .level = nullptr, .sink = [&log](std::string_view line) { log += line; }}));
    base::subcommands::Commander commander("morva-cli", nullptr, out, err);
    commander.Register(base::program::Dispatched(make(env_), out, err));
    const auto status = commander.Execute(base::Context::Background(), args);
    return {static_cast<int>(status), out.str(), err.str(), log};
  }

 private:
  Env env_;
};

}  // namespace client::cmd::cli::testing
