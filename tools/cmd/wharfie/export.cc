/*
 * Defines export, which lists the queues through the management client and prints them as JSON.
 */
#include "base/program/streams.h"

#include "tools/cmd/wharfie/commands.h"

namespace tools::cmd::wharfie {

namespace {

base::program::ExitStatus Export(const base::program::Call& call, const Env& env) {
  using base::program::Fail;
  auto queues = env.client->ListQueues();
  if (!queues) return Fail("failed to run export", {{"err", queues.error()}});
  // The whole text is built before any output, so a failure here prints no partial JSON.
  auto out = base::json::MarshalChecked(*queues, true);
  if (!out) return Fail("failed to marshal as json", {{"err", out.error()}});
  call.out << *out;
  // Without this check a full disk or closed pipe would still end in success.
  if (auto lost = base::program::WriteFailure(call.out)) return Fail("failed to write bytes", {{"err", *lost}});
  return base::program::ExitStatus::kSuccess;
}

}  // namespace

base::program::Command ExportCommand(const Env& env) {
  return {
      .name = "export",
      .synopsis = "export queue informations",
      .usage = "export\n  Export queue informations.\n",
      .run = [&env](const base::program::Call& call) { return Export(call, env); },
  };
}

}  // namespace tools::cmd::wharfie
