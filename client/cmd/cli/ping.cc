/*
 * Calls the ping API and prints the answer, once or, with -infinite, again and again with a
 * one-second pause between calls. The flag object is shared by the callback that registers the
 * flag and the one that runs the command.
 */
#include <thread>
#include "base/core/chrono.h"

#include "client/api/ping.h"
#include "client/cmd/cli/commands.h"
#include "client/cmd/cli/print.h"
#include "server/api/handler/pong.h"

namespace client::cmd::cli {

namespace {

// The flag field of the ping command.
struct PingFlags {
  bool infinite = false;
};

ExitStatus Ping(const Call& call, api::Client& client, const PingFlags& p) {
  for (;;) {
    auto pong = api::GetPing(call.ctx, client);
    // Under -infinite this is the loop's only way out: the first failed ping ends the command with
    // a failure, and there is no retry here.
    if (!pong) return Fail("failed to get ping", {{"err", pong.error()}});
    base::log::Info("success");
    prettyPrint(*pong, call.out);
    if (!p.infinite) return ExitStatus::kSuccess;
    // The pause does not watch the context: a stop shows in the next ping.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace

base::program::Command PingCommand(const Env& env) {
  auto p = std::make_shared<PingFlags>();
  return {
      .name = "ping",
      .synopsis = "handle ping api",
      .usage =
          "ping:\n  Call the ping API once.\n"
          "ping -infinite:\n  Call the ping API every second forever. Useful to test the token refresh.\n",
      .set_flags = [p](base::flag::FlagSet& f) { f.BoolVar(&p->infinite, "infinite", false, "call ping api forever"); },
      .run = [p, &env](const Call& call) { return Ping(call, *env.client, *p); },
  };
}

}  // namespace client::cmd::cli
