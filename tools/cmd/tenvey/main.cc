// tenvey: lists the subscribed SKUs of a Microsoft Entra ID tenant and the
// service plans that apply to users.
#include "base/log/log.h"
#include "base/program/program.h"
#include "tools/cmd/tenvey/program.h"
#include "tools/config/tenvey.h"

int main(int argc, char** argv) {
  using namespace tools::cmd;
  tenvey::Env env;
  auto program = tenvey::MakeProgram(env);
  program.prepare = [&env](const base::program::TopFlags&) -> base::Result<void> {
    base::log::Debug("set verbose mode");
    auto cfg = tools::config::ReadTENVEY();
    if (!cfg) return base::Fail(base::Wrap("failed to parse", cfg.error()));
    base::log::Debug("get ten-vey config success");
    env.tenvey = std::move(*cfg);
    env.client = tenvey::NewHttpClient();
    return {};
  };
  return base::program::Run(argc, argv, program);
}
