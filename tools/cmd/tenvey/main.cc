// tenvey: lists the subscribed SKUs of a Microsoft Entra ID tenant and the
// service plans that apply to users.
#include "base/log/log.h"
#include "tools/cmd/frame.h"
#include "tools/cmd/tenvey/program.h"
#include "tools/config/tenvey.h"
#include "tools/log/logger.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  tenvey::Env env;
  return RunTool(
      argc, argv, [&env](base::subcommands::Commander& c) { tenvey::RegisterCommands(c, env); },
      [&env](bool asks_for_help) {
        base::log::Debug("set verbose mode");
        if (asks_for_help) return;
        auto cfg = tools::config::ReadTENVEY();
        if (!cfg) tools::log::ErrorExit(base::Wrap("failed to parse", cfg.error()));
        base::log::Debug("get ten-vey config success");
        env.tenvey = std::move(*cfg);
        env.client = tenvey::newHTTPClient();
      });
}
